pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// The "Mehr" tab: the update section, then four sections of rows that open a screen on this
// tab's stack or a page of the service in the browser.
StackView {
    id: stack

    readonly property MoreMenuModel menu: AppEnvironment.shell.more

    implicitWidth: 390
    implicitHeight: 844

    initialItem: Page {
        title: stack.menu.title
        background: Rectangle { color: AppColors.cardSurface }

        Flickable {
            id: list
            anchors.fill: parent
            contentHeight: content.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                width: list.width
                topPadding: 16
                bottomPadding: 16
                spacing: 8

                Label {
                    x: 16
                    text: stack.menu.title
                    textFormat: Text.PlainText
                    color: AppColors.primaryText
                    font.pixelSize: 30
                    font.bold: true
                }
                AppUpdateSection {
                    x: 16
                    width: list.width - 32
                    updates: AppEnvironment.shell.updateSection
                }
                Repeater {
                    model: stack.menu.sections
                    delegate: Column {
                        id: section
                        required property var modelData
                        width: list.width

                        Label {
                            leftPadding: 32
                            topPadding: 12
                            bottomPadding: 6
                            text: section.modelData.header
                            textFormat: Text.PlainText
                            color: AppColors.secondaryText
                            font.pixelSize: Typography.footnote
                        }
                        Repeater {
                            model: section.modelData.rows
                            delegate: ItemDelegate {
                                id: row
                                required property var modelData
                                x: 16
                                width: list.width - 32
                                height: Math.max(44, implicitContentHeight + 16)
                                Accessible.name: row.modelData.text
                                background: Rectangle {
                                    color: row.down || row.visualFocus ? AppColors.gridLine : "white"
                                    border.color: AppColors.cardOutline
                                }
                                contentItem: Row {
                                    spacing: 10
                                    SymbolIcon {
                                        width: 26
                                        horizontalAlignment: Text.AlignHCenter
                                        anchors.verticalCenter: parent.verticalCenter
                                        glyph: row.modelData.glyph
                                        color: row.modelData.iconColor
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.modelData.text
                                        textFormat: Text.PlainText
                                        color: AppColors.primaryText
                                        font.pixelSize: Typography.body
                                    }
                                }
                                onClicked: {
                                    if (row.modelData.screen)
                                        stack.push("qrc:/qt/qml/Brevaro/App/ScreenHost.qml", { screenId: row.modelData.screen })
                                    else
                                        stack.menu.openExternal(row.modelData.url)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
