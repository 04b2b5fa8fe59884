import QtQuick
import QtQuick.Controls

// A multi-line edit field framed like a one-line TextField (Basic draws a TextArea bare, so on a
// card it shows no edge at all).
TextArea {
    id: field

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: field.palette.base
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.palette.highlight : field.palette.mid
    }
}
