import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// The "App-Version" section: installed version, install link of a found release, the manual
// check and the result line of the last check.
Column {
    id: root

    required property AppUpdateSectionModel updates

    spacing: 6

    Label {
        leftPadding: 16
        text: root.updates.header
        textFormat: Text.PlainText
        color: AppColors.secondaryText
        font.pixelSize: Typography.footnote
    }
    Rectangle {
        width: root.width
        height: rows.implicitHeight
        radius: 12
        color: AppColors.cardSurface
        border.color: AppColors.cardOutline

        Column {
            id: rows
            width: parent.width

            RowLayout {
                x: 16
                width: rows.width - 32
                height: 44
                Label {
                    text: root.updates.installedLabel
                    textFormat: Text.PlainText
                    color: AppColors.primaryText
                    font.pixelSize: Typography.body
                }
                Item { Layout.fillWidth: true }
                Label {
                    text: root.updates.installedText
                    textFormat: Text.PlainText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.body
                }
            }
            ItemDelegate {
                id: installLink
                visible: root.updates.hasUpdate
                width: rows.width
                height: 44
                leftPadding: 16
                Accessible.name: root.updates.installText
                background: Rectangle { color: installLink.down ? AppColors.gridLine : "transparent" }
                onClicked: root.updates.openDownloadPage()
                contentItem: Row {
                    spacing: 8
                    SymbolIcon {
                        glyph: root.updates.installSymbol
                        color: AppColors.accentGreen
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: root.updates.installText
                        textFormat: Text.PlainText
                        color: AppColors.accentGreen
                        font.pixelSize: Typography.body
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            ItemDelegate {
                id: checkButton
                width: rows.width
                height: 44
                leftPadding: 16
                rightPadding: 16
                enabled: !root.updates.checking
                Accessible.name: root.updates.checkButtonText
                background: Rectangle { color: checkButton.down ? AppColors.gridLine : "transparent" }
                onClicked: root.updates.checkForUpdates()
                contentItem: RowLayout {
                    Label {
                        text: root.updates.checkButtonText
                        textFormat: Text.PlainText
                        color: AppColors.accentGreen
                        opacity: root.updates.checking ? 0.4 : 1
                        font.pixelSize: Typography.body
                    }
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        visible: root.updates.checking
                        running: root.updates.checking
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                }
            }
            Label {
                x: 16
                width: rows.width - 32
                topPadding: 4
                bottomPadding: 12
                text: root.updates.statusLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.secondaryText
                font.pixelSize: Typography.caption
            }
        }
    }
}
