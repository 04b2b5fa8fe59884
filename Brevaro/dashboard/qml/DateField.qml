import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A labelled date as "TT.MM.JJJJ"; the model reads and checks what is typed and says below the
// field why it did not take it. `typed` hands on every keystroke (the model checks a whole date
// at once), `edited` what the field holds when it is left.
Column {
    id: field

    property string label
    property string text
    property string error
    signal typed(string text)
    signal edited(string text)

    spacing: 4

    Row {
        spacing: 8

        Label {
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            text: field.label
            font.pixelSize: Typography.body
        }
        TextField {
            objectName: "dateInput"
            width: 140
            text: field.text
            inputMask: "99.99.9999"
            color: field.error.length > 0 ? AppColors.urgentRed : AppColors.primaryText
            Accessible.name: field.label
            Accessible.description: field.error
            onTextEdited: field.typed(text)
            onEditingFinished: field.edited(text)
            // The mask finishes no editing of an incomplete date: leaving the field hands it on.
            onActiveFocusChanged: if (!activeFocus && !acceptableInput) field.edited(text)
        }
    }
    Label {
        objectName: "dateError"
        visible: text.length > 0
        width: field.width
        text: field.error
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Typography.caption
        color: AppColors.urgentRed
    }
}
