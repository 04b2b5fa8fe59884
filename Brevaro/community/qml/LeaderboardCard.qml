pragma ComponentBehavior: Bound

import QtQuick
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
        delegate: LeaderboardRow {
            required property string secondary
            required property string value
            width: card.width - 32
            lineSpacing: 2
            note: secondary
            amount: value
        }
    }
}
