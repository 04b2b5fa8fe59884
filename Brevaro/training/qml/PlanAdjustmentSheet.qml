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
        RowLayout {
            Layout.fillWidth: true
            Button {
                text: "Abbrechen"
                flat: true
                onClicked: popup.sheet.cancel()
            }
            // Between the two buttons the title wraps rather than running under them.
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Coach-Chat & Anpassung"
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
            }
            Button {
                text: "Senden && anpassen"
                flat: true
                enabled: popup.sheet.canSend
                onClicked: popup.sheet.send()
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
            placeholderText: "z. B. Dienstag kürzer, dafür Samstag längere Ausfahrt"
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
