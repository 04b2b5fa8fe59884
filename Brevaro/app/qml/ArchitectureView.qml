pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// How data flows through the system, in four steps, and the note that this is no medical device.
Flickable {
    id: page

    implicitWidth: 390
    implicitHeight: 844
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    Column {
        id: column
        x: 16
        y: 16
        width: page.width - 32
        spacing: 14

        Repeater {
            model: StaticPages.architectureSteps
            delegate: HealthCard {
                id: card
                required property string number
                required property string glyph
                required property string heading
                required property string body
                width: column.width

                Row {
                    width: parent.width
                    Label {
                        id: number
                        text: card.number
                        textFormat: Text.PlainText
                        color: AppColors.accentGreen
                        font.pixelSize: Typography.caption
                        font.family: "monospace"
                        font.bold: true
                    }
                    Item { width: parent.width - number.width - symbol.width; height: 1 }
                    SymbolIcon { id: symbol; glyph: card.glyph; color: AppColors.accentGreen }
                }
                Label {
                    width: parent.width
                    text: card.heading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.primaryText
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Label {
                    width: parent.width
                    text: card.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.subheadline
                }
            }
        }
        Row {
            width: column.width
            padding: 16
            spacing: 8
            SymbolIcon { glyph: StaticPages.noteGlyph; color: AppColors.secondaryText }
            Label {
                width: column.width - 64
                text: StaticPages.architectureNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.secondaryText
                font.pixelSize: Typography.footnote
            }
        }
    }
}
