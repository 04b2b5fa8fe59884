import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Training

// The app's own calendar permission prompt: shown while the training feature's question is
// open, wherever the question was asked (training screen or profile). Closing it needs an answer.
Popup {
    id: prompt

    // Absent in previews without the training feature: the prompt never shows.
    required property TrainingFeature feature

    parent: Overlay.overlay
    anchors.centerIn: parent
    background: Rectangle {
        radius: 14
        color: AppColors.cardSurface
        border.color: AppColors.cardOutline
    }
    width: Math.min((parent ? parent.width : 420) - 48, 420)
    modal: true
    // Takes the keys while open, so that Esc does not leave the screen behind it.
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: prompt.feature !== null && prompt.feature.calendarPromptPending
    contentItem: ColumnLayout {
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: prompt.feature ? prompt.feature.calendarPromptTitle : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.primaryText
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: prompt.feature ? prompt.feature.calendarPromptMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.primaryText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                text: "Nicht erlauben"
                onClicked: prompt.feature.answerCalendarPrompt(false)
            }
            Button {
                text: "Erlauben"
                highlighted: true
                onClicked: prompt.feature.answerCalendarPrompt(true)
            }
        }
    }
}
