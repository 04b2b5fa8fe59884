pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Training

// "Coach-Chat & Anpassung": what the coach should change in the current week.
Popup {
    id: popup

    required property PlanAdjustmentSheetModel sheet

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
                    objectName: "sheetTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Coach-Chat & Anpassung"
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
                        text: "Senden && anpassen"
                        flat: true
                        enabled: popup.sheet.canSend
                        onClicked: popup.sheet.send()
                    }
                }
            }
        }
        // The window's busy layer lies under this sheet: the sheet shows the send itself.
        RowLayout {
            Layout.fillWidth: true
            visible: popup.sheet.note.length > 0
            spacing: 8
            BusyIndicator {
                visible: popup.sheet.sending
                running: visible
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
            }
            CaptionText {
                objectName: "sendNote"
                Layout.fillWidth: true
                text: popup.sheet.note
            }
        }
        Label {
            text: "Was soll der Coach ändern?"
            textFormat: Text.PlainText
            color: AppColors.secondaryText
            font.pixelSize: Typography.footnote
        }
        FormTextArea {
            Layout.fillWidth: true
            Layout.minimumHeight: 4 * font.pixelSize * 1.4
            Layout.maximumHeight: 8 * font.pixelSize * 1.4
            hint: "z. B. Dienstag kürzer, dafür Samstag längere Ausfahrt"
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: popup.sheet.message
            onTextChanged: popup.sheet.message = text
        }
        CaptionText {
            Layout.fillWidth: true
            text: "Der Coach berücksichtigt aktuelle Messwerte, Check-ins und ausschließlich deine synchronisierten Busy-Zeiten. Warnungen machen den Plan vorsichtiger, blockieren die Anpassung aber nicht."
        }
    }
}
