pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Training

// "Training abschließen": duration, exertion and a private note of one session.
Popup {
    id: popup

    required property CheckinSheetModel sheet

    // The screen places it (parent and width).
    anchors.centerIn: parent
    modal: true
    // Takes the keys while open: Esc closes the sheet, not the screen behind it.
    focus: true
    closePolicy: Popup.CloseOnEscape
    visible: sheet.presented
    onClosed: sheet.cancel()
    background: Rectangle {
        radius: 14
        color: AppColors.cardSurface
        border.color: AppColors.cardOutline
    }

    contentItem: ColumnLayout {
        spacing: 12
        // The sheet's own bar: the screen's bars give way while it shows.
        ToolBar {
            Layout.fillWidth: true
            background: null
            contentItem: ColumnLayout {
                spacing: 12
                // The title on a line of its own: between the two buttons a phone leaves it too
                // little room.
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Training abschließen"
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        text: "Abbrechen"
                        flat: true
                        onClicked: popup.sheet.cancel()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Button {
                        text: "Speichern"
                        flat: true
                        enabled: popup.sheet.canSave
                        onClicked: popup.sheet.save()
                    }
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: popup.sheet.workoutTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: popup.sheet.durationLabel
                textFormat: Text.PlainText
            }
            SpinBox {
                from: popup.sheet.minimumDuration
                to: popup.sheet.maximumDuration
                value: popup.sheet.duration
                onValueModified: popup.sheet.duration = value
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: popup.sheet.rpeLabel
                textFormat: Text.PlainText
            }
            SpinBox {
                from: 1
                to: 10
                value: popup.sheet.rpe
                onValueModified: popup.sheet.rpe = value
            }
        }
        Label {
            text: "Private Notiz"
            textFormat: Text.PlainText
            color: AppColors.secondaryText
            font.pixelSize: Typography.footnote
        }
        FormTextArea {
            Layout.fillWidth: true
            Layout.minimumHeight: 3 * font.pixelSize * 1.4
            Layout.maximumHeight: 6 * font.pixelSize * 1.4
            hint: "Wie hat es sich angefühlt?"
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: popup.sheet.notes
            onTextChanged: popup.sheet.notes = text
        }
        CaptionText {
            Layout.fillWidth: true
            text: "Diese Notiz bleibt in Brevaro und wird nicht an OpenAI übertragen."
        }
    }
}
