import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// One of the two durations of a sleep session: symbol, title and the duration.
Row {
    id: tile

    required property string symbol
    required property string title
    required property string value

    spacing: 8

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        glyph: Symbols.glyph(tile.symbol)
        color: AppColors.accentGreen
    }
    Column {
        width: tile.width - x
        spacing: 2
        CaptionText {
            text: tile.title
        }
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: tile.value
            font.pixelSize: Typography.subheadline
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
    }
}
