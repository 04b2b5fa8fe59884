import QtQuick
import Brevaro.Ui

// A symbol of the icon font, by its glyph.
Text {
    property string glyph

    text: glyph
    font.family: Symbols.fontFamily
    font.pixelSize: Typography.symbol
    textFormat: Text.PlainText
    Accessible.ignored: true
}
