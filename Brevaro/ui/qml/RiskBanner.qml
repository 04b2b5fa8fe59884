pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// The coach's current warnings with a confirmation button each; takes no space without one.
Item {
    id: root

    required property RiskBannerModel banner

    objectName: "riskBanner"
    visible: banner.hasAlerts
    implicitWidth: 340
    // The same padding as a card's.
    implicitHeight: banner.hasAlerts ? column.implicitHeight + 32 : 0

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: root.banner.backgroundColor
    }
    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 8

        // The heading keeps inside the padding: a long one wraps beside its symbol.
        Row {
            width: column.width
            spacing: 6
            SymbolIcon {
                id: headerIcon
                glyph: root.banner.headerSymbol
                color: root.banner.textColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "bannerHeader"
                width: column.width - headerIcon.width - 6
                text: root.banner.headerText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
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
                    wrapMode: Text.Wrap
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
