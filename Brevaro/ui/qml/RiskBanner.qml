pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// The coach's current warnings with a confirmation button each; takes no space without one.
Item {
    id: root

    required property RiskBannerModel banner

    visible: banner.hasAlerts
    implicitWidth: 340
    implicitHeight: banner.hasAlerts ? column.implicitHeight + 28 : 0

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: root.banner.backgroundColor
    }
    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 8

        Row {
            spacing: 6
            SymbolIcon {
                glyph: root.banner.headerSymbol
                color: root.banner.textColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: root.banner.headerText
                color: root.banner.textColor
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Repeater {
            model: root.banner.alerts
            delegate: Column {
                id: alert
                required property string title
                required property string observedValue
                required property string observedText
                required property string nextStep
                required property int index
                width: column.width
                spacing: 8

                Label {
                    width: alert.width
                    text: alert.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.banner.textColor
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                }
                Label {
                    visible: text.length > 0
                    width: alert.width
                    text: alert.observedValue
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.banner.textColor
                    font.pixelSize: Typography.subheadline
                }
                Label {
                    visible: text.length > 0
                    width: alert.width
                    text: alert.observedText
                    textFormat: Text.PlainText
                    color: root.banner.textColor
                    font.pixelSize: Typography.caption
                }
                Label {
                    width: alert.width
                    text: alert.nextStep
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.banner.textColor
                    font.pixelSize: Typography.footnote
                }
                Button {
                    objectName: "acknowledgeButton"
                    text: root.banner.acknowledgeText
                    font.pixelSize: Typography.caption
                    onClicked: root.banner.acknowledge(alert.index)
                }
            }
        }
        Label {
            width: column.width
            text: root.banner.disclaimer
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.caption
        }
    }
}
