import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A card's main action: a symbol and its text on the accent face. Face and ink come from the
// palette of the button's state, so disabled it is drawn like every other disabled control.
Button {
    id: button

    property string symbol

    highlighted: true
    contentItem: CentredLine {
        symbol: button.symbol
        // Shown as the style shows a control's text: "&&" is one "&".
        text: button.text.replace(/&&/g, "&")
        color: button.palette.brightText
        pixelSize: button.font.pixelSize
    }

    // The symbol and text in the middle of the button.
    component CentredLine: Item {
        id: centred

        property alias symbol: line.symbol
        property alias text: line.text
        property alias color: line.color
        property alias pixelSize: line.pixelSize

        implicitWidth: line.implicitWidth
        implicitHeight: line.implicitHeight

        SymbolLine {
            id: line
            anchors.centerIn: parent
            width: Math.min(implicitWidth, centred.width)
        }
    }
}
