import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A labelled date as "TT.MM.JJJJ"; the model reads and checks what is typed.
Row {
    id: field

    property string label
    property string text
    signal edited(string text)

    spacing: 8

    Label {
        width: 40
        anchors.verticalCenter: parent.verticalCenter
        text: field.label
        font.pixelSize: Typography.body
    }
    TextField {
        width: 140
        text: field.text
        inputMask: "99.99.9999"
        Accessible.name: field.label
        onEditingFinished: field.edited(text)
    }
}
