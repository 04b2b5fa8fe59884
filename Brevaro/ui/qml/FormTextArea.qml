import QtQuick
import QtQuick.Controls

// A multi-line edit field framed like a one-line TextField (Basic draws a TextArea bare, so on a
// card it shows no edge at all). Its hint wraps over the lines of the empty field: Basic's
// placeholder is one elided line.
TextArea {
    id: field

    property string hint

    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             hintLabel.implicitHeight + topPadding + bottomPadding)
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: field.palette.base
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.palette.highlight : field.palette.mid
    }

    Label {
        id: hintLabel
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        visible: field.length === 0 && field.preeditText.length === 0
        text: field.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: field.font
        color: field.placeholderTextColor
    }
}
