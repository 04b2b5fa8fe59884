pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// Per metric: write to Apple Health, write to Withings.
ListView {
    id: list

    required property RoutingViewModel routing

    clip: true
    spacing: 12
    leftMargin: 16
    rightMargin: 16
    bottomMargin: 16
    topMargin: 8
    ScrollBar.vertical: ScrollBar {}
    model: list.routing.cards
    delegate: HealthCard {
        id: card
        required property var modelData
        width: list.width - 32

        Column {
            width: parent.width
            spacing: 4
            Label {
                text: card.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
            Label {
                text: card.modelData.category
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }
        }
        Switch {
            width: parent.width
            text: "Apple Health"
            checked: card.modelData.appleEnabled
            enabled: card.modelData.appleUsable
            onToggled: list.routing.setAppleEnabled(card.modelData.metric, checked)
        }
        Switch {
            width: parent.width
            text: "Direkt zu Withings"
            checked: card.modelData.withingsEnabled
            enabled: card.modelData.withingsUsable
            onToggled: list.routing.setWithingsEnabled(card.modelData.metric, checked)
        }
        Label {
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.modelData.appleNote
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            color: AppColors.secondaryText
        }
        Label {
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.modelData.withingsNote
            font.pixelSize: Typography.caption
            color: AppColors.secondaryText
        }
    }
}
