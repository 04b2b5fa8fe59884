pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// The month grid of a date picker: the shown month with its neighbours' days, Monday first;
// tapping a day picks it and keeps the time of day.
ColumnLayout {
    id: root

    required property DateTimePickerModel picker

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        ToolButton {
            text: "‹"
            Accessible.name: "Vorheriger Monat"
            onClicked: root.picker.showPreviousMonth()
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.picker.monthTitle
            textFormat: Text.PlainText
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
        ToolButton {
            text: "›"
            Accessible.name: "Nächster Monat"
            onClicked: root.picker.showNextMonth()
        }
    }
    Grid {
        columns: 7
        spacing: 2
        Repeater {
            model: root.picker.weekdayNames
            Label {
                required property string modelData
                width: 40
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                color: AppColors.secondaryText
                font.pixelSize: Typography.caption
            }
        }
        Repeater {
            model: root.picker.days
            AbstractButton {
                id: cell
                required property int year
                required property int month
                required property int day
                    required property string label
                required property bool inShownMonth
                required property bool selected
                required property bool today
                required property string accessibleName
                width: 40
                height: 36
                Accessible.name: accessibleName
                onClicked: root.picker.selectDay(year, month, day)
                background: Rectangle {
                    radius: height / 2
                    color: cell.selected ? AppColors.accentGreen : "transparent"
                    border.color: cell.today && !cell.selected ? AppColors.accentGreen : "transparent"
                }
                contentItem: Label {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: cell.label
                    textFormat: Text.PlainText
                    // The neighbouring months' days in the secondary ink, not faded: still readable.
                    color: cell.selected ? "white"
                         : cell.inShownMonth ? AppColors.primaryText : AppColors.secondaryText
                }
            }
        }
    }
}
