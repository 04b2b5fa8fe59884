import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A button's content: a symbol and a text, centred, in the button's text colour.
Item {
    id: label

    property string symbol
    property string text

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Symbols.glyph(label.symbol)
            color: "#ffffff"
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: label.text
            textFormat: Text.PlainText
            color: "#ffffff"
            font.weight: Font.DemiBold
        }
    }
}
