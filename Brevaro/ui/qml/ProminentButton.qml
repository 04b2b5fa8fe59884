import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A card's main action: a symbol and its text on the accent face. Face and ink come from the
// palette of the button's state, so disabled it is drawn like every other disabled control.
Button {
    id: button

    property string symbol

    highlighted: true
    contentItem: Item {
        implicitWidth: line.implicitWidth
        implicitHeight: line.implicitHeight
        SymbolLine {
            id: line
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            symbol: button.symbol
            // Shown as the style shows a control's text: "&&" is one "&".
            text: button.text.replace(/&&/g, "&")
            color: button.palette.brightText
            pixelSize: button.font.pixelSize
        }
    }
}
