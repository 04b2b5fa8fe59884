import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A symbol followed by a text, both in one colour.
Row {
    id: line

    property string symbol
    property string text
    property color color: AppColors.secondaryText
    property int pixelSize: Typography.caption

    spacing: 6

    SymbolIcon {
        glyph: Symbols.glyph(line.symbol)
        color: line.color
        font.pixelSize: line.pixelSize + 2
    }
    Label {
        width: line.width - x
        text: line.text
        color: line.color
        font.pixelSize: line.pixelSize
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
}
