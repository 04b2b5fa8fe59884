import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// A question before a step that cannot be undone: any way of closing it other than the
// confirming button changes nothing.
Popup {
    id: popup

    property string title
    property string message
    property string confirmText
    property bool destructive: false
    signal confirmed()
    signal cancelled()

    anchors.centerIn: parent
    background: Rectangle {
        radius: 14
        color: AppColors.cardSurface
        border.color: AppColors.cardOutline
    }
    width: Math.min((parent ? parent.width : 420) - 48, 420)
    modal: true
    // Takes the keys while open: Esc closes the question, not the screen behind it.
    focus: true
    onClosed: popup.cancelled()
    contentItem: ColumnLayout {
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: popup.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: popup.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                text: "Abbrechen"
                onClicked: popup.cancelled()
            }
            TintedButton {
                objectName: "confirm"
                text: popup.confirmText
                // Red for what deletes; otherwise the prominent green face.
                tint: AppColors.urgentRed
                highlighted: !popup.destructive
                onClicked: popup.confirmed()
            }
        }
    }
}
