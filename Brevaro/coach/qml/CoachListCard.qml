pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Coach

// One list of the analysis: its items under the card's title, each with the card's symbol.
HealthCard {
    id: card

    required property CoachListCardModel list

    visible: list.shown
    title: list.title

    Repeater {
        model: card.list.items
        delegate: Column {
            id: row
            required property string text
            required property bool divider
            width: card.width - 32
            spacing: 8

            Row {
                width: row.width
                spacing: 8
                SymbolIcon {
                    glyph: card.list.glyph
                    color: AppColors.accentGreen
                }
                Label {
                    width: row.width - x
                    text: row.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.primaryText
                    font.pixelSize: Typography.subheadline
                }
            }
            Rectangle {
                visible: row.divider
                width: row.width
                height: 1
                color: AppColors.gridLine
            }
        }
    }
}
