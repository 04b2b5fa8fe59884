import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A symbol followed by a text, both in one colour. Its implicit width is that of the symbol, the
// gap and the whole text on one line, so a control sized by it never squeezes the text into a
// second line; given less room, the text wraps beside the symbol.
Item {
    id: line

    property string symbol
    property string text
    property color color: AppColors.secondaryText
    property int pixelSize: Typography.caption
    property real spacing: 6

    implicitWidth: icon.implicitWidth + line.spacing + label.implicitWidth
    implicitHeight: Math.max(icon.implicitHeight, label.implicitHeight)

    SymbolIcon {
        id: icon
        glyph: Symbols.glyph(line.symbol)
        color: line.color
        font.pixelSize: line.pixelSize + 2
    }
    Label {
        id: label
        x: icon.implicitWidth + line.spacing
        width: Math.max(0, line.width - x)
        text: line.text
        color: line.color
        font.pixelSize: line.pixelSize
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
}
