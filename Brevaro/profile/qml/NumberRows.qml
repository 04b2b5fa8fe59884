pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// The number rows of a section: label, the field of the section's input for the row's key, unit.
ColumnLayout {
    id: rows
    required property ProfileSection section
    property alias model: repeater.model
    width: parent ? parent.width : 0
    Repeater {
        id: repeater
        delegate: RowLayout {
            id: numberRow
            required property string key
            required property string label
            required property string unit
            width: parent ? parent.width : 0
            Label {
                Layout.fillWidth: true
                text: numberRow.label
                color: AppColors.primaryText
            }
            LocaleNumberField {
                objectName: "number-" + numberRow.key
                Layout.preferredWidth: 110
                Layout.maximumWidth: 110
                input: rows.section.numberInput(numberRow.key)
                Accessible.name: numberRow.label
            }
            Label {
                text: numberRow.unit
                color: AppColors.secondaryText
            }
        }
    }
}
