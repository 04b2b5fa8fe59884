import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Training

// The app's own question for the calendar permission; shown while the question is open.
Dialog {
    id: dialog

    required property CalendarAccessPrompt prompt

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 340, 420)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: prompt.pending
    title: prompt.title
    contentItem: Label {
        text: dialog.prompt.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            text: "Nicht erlauben"
            onClicked: dialog.prompt.answer(false)
        }
        Button {
            text: "Erlauben"
            onClicked: dialog.prompt.answer(true)
        }
    }
}
