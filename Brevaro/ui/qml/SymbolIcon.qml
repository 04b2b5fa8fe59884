import QtQuick
import Brevaro.Ui

// A symbol of the icon font, by its glyph; in the text colour unless it stands for something that
// has a colour of its own (Text's own default, black, vanishes on the dark theme's surfaces).
Text {
    property string glyph

    text: glyph
    color: AppColors.primaryText
    font.family: Symbols.fontFamily
    font.pixelSize: Typography.symbol
    textFormat: Text.PlainText
    Accessible.ignored: true
}
