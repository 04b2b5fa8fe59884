pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// A date and a time of day: two buttons with the picked values, each opening its picker (a month
// grid, or hour and minute). Everything it shows comes from `picker`.
RowLayout {
    id: root

    required property DateTimePickerModel picker

    spacing: 8

    Button {
        id: dateButton
        text: root.picker.dateText
        flat: true
        Accessible.name: root.picker.accessibleText
        onClicked: {
            root.picker.showSelectedMonth()
            datePopup.open()
        }
    }
    Button {
        id: timeButton
        text: root.picker.timeText
        flat: true
        Accessible.name: root.picker.accessibleText
        onClicked: timePopup.open()
    }

    Popup {
        id: datePopup
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 12

        ColumnLayout {
            spacing: 8
            CalendarMonthGrid {
                picker: root.picker
            }
            Button {
                Layout.alignment: Qt.AlignRight
                text: "Fertig"
                onClicked: datePopup.close()
            }
        }
    }

    Popup {
        id: timePopup
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 12

        ColumnLayout {
            spacing: 8
            RowLayout {
                spacing: 8
                SpinBox {
                    from: 0
                    to: 23
                    value: root.picker.hour
                    editable: true
                    wrap: true
                    Accessible.name: "Stunde"
                    onValueModified: root.picker.hour = value
                }
                Label {
                    text: ":"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.headline
                }
                SpinBox {
                    from: 0
                    to: 59
                    value: root.picker.minute
                    editable: true
                    wrap: true
                    Accessible.name: "Minute"
                    onValueModified: root.picker.minute = value
                }
            }
            Button {
                Layout.alignment: Qt.AlignRight
                text: "Fertig"
                onClicked: timePopup.close()
            }
        }
    }
}
