pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// The "Mehr" tab's root: the update section, then four sections of rows that open a screen on this
// tab's stack or a page of the service in the browser.
Flickable {
    id: list

    readonly property MoreMenuModel menu: AppEnvironment.shell.more

    implicitWidth: 390
    implicitHeight: 844
    contentHeight: content.implicitHeight
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: content
        width: list.width
        topPadding: 16
        bottomPadding: 16
        spacing: 0

        // The title stands in the navigation bar above, as on every tab's root.
        AppUpdateSection {
            x: 16
            width: list.width - 32
            updates: AppEnvironment.shell.updateSection
        }
        Repeater {
            model: list.menu.rows
            delegate: Column {
                id: row
                required property string section
                required property bool startsSection
                required property string label
                required property string glyph
                required property string iconColor
                required property string screen
                required property string url
                width: list.width

                Label {
                    visible: row.startsSection
                    leftPadding: 32
                    topPadding: 20
                    bottomPadding: 6
                    text: row.section
                    textFormat: Text.PlainText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.footnote
                }
                ItemDelegate {
                    id: button
                    x: 16
                    width: list.width - 32
                    height: Math.max(44, implicitContentHeight + 16)
                    objectName: "row-" + row.label
                    Accessible.name: row.label
                    background: Rectangle {
                        color: button.down || button.visualFocus ? AppColors.gridLine : AppColors.cardSurface
                        border.color: AppColors.cardOutline
                    }
                    contentItem: Row {
                        spacing: 10
                        SymbolIcon {
                            width: 26
                            horizontalAlignment: Text.AlignHCenter
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: row.glyph
                            color: row.iconColor
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.label
                            textFormat: Text.PlainText
                            color: AppColors.primaryText
                            font.pixelSize: Typography.body
                        }
                    }
                    onClicked: {
                        if (row.screen !== "")
                            AppEnvironment.shell.tabs.open(row.screen)
                        else
                            list.menu.openExternal(row.url)
                    }
                }
            }
        }
    }
}
