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
        required property string metric
        required property string label
        required property string category
        required property bool appleEnabled
        required property bool appleUsable
        required property bool withingsEnabled
        required property bool withingsUsable
        required property string appleNote
        required property string withingsNote
        width: list.width - 32

        Column {
            width: parent.width
            spacing: 4
            Label {
                text: card.label
                textFormat: Text.PlainText
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
            Label {
                text: card.category
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }
        }
        FormSwitch {
            width: parent.width
            text: "Apple Health"
            checked: card.appleEnabled
            enabled: card.appleUsable
            onToggled: list.routing.setAppleEnabled(card.metric, checked)
        }
        FormSwitch {
            width: parent.width
            text: "Direkt zu Withings"
            checked: card.withingsEnabled
            enabled: card.withingsUsable
            onToggled: list.routing.setWithingsEnabled(card.metric, checked)
        }
        Label {
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.appleNote
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            color: AppColors.secondaryText
        }
        Label {
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.withingsNote
            font.pixelSize: Typography.caption
            color: AppColors.secondaryText
        }
    }
}
