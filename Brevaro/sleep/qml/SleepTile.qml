import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// One of the two sleep values at the top of the page.
HealthCard {
    id: tile

    property string symbol
    property string value
    property string name

    SymbolIcon {
        glyph: Symbols.glyph(tile.symbol)
        color: "#5856d6"
    }
    Label {
        width: parent.width
        text: tile.value
        font.pixelSize: 22
        font.bold: true
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 15
        textFormat: Text.PlainText
    }
    CaptionText {
        text: tile.name
    }
}
