pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A further leaderboard: its window, then its entries or a note that data is missing.
HealthCard {
    id: card

    required property string key
    required property string heading
    required property string windowLabel
    required property bool empty
    property var entries

    title: card.heading

    CaptionText { text: card.windowLabel }
    CaptionText {
        visible: card.empty
        text: "Noch keine ausreichenden Daten."
    }
    Repeater {
        model: card.entries
        delegate: Column {
            id: entry
            required property string rank
            required property string alias
            required property string secondary
            required property string value
            required property bool last
            width: card.width - 32
            topPadding: 3
            bottomPadding: 3
            spacing: 3
            Item {
                width: entry.width
                height: Math.max(names.implicitHeight, valueLabel.implicitHeight)
                Label {
                    width: 34
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.rank
                    font.bold: true
                    color: AppColors.accentGreen
                }
                Column {
                    id: names
                    x: 46
                    width: parent.width - 46 - valueLabel.implicitWidth - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        width: parent.width
                        text: entry.alias
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: Font.DemiBold
                        color: AppColors.primaryText
                    }
                    CaptionText {
                        visible: entry.secondary.length > 0
                        text: entry.secondary
                    }
                }
                Label {
                    id: valueLabel
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.value
                    font.bold: true
                    color: AppColors.primaryText
                }
            }
            Rectangle {
                visible: !entry.last
                width: entry.width
                height: 1
                color: AppColors.gridLine
            }
        }
    }
}
