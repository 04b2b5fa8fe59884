import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// A title, a German number field of at most 110 points and the unit.
RowLayout {
    id: row

    required property string title
    required property string unit
    required property LocaleNumberInput input

    spacing: 8

    Label {
        Layout.fillWidth: true
        text: row.title
        textFormat: Text.PlainText
        color: AppColors.primaryText
        font.pixelSize: Typography.body
    }
    LocaleNumberField {
        Layout.preferredWidth: 110
        Layout.maximumWidth: 110
        input: row.input
        Accessible.name: row.title
    }
    Label {
        Layout.preferredWidth: 36
        text: row.unit
        textFormat: Text.PlainText
        color: AppColors.secondaryText
        font.pixelSize: Typography.body
    }
}
