import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// A label with its value on the right. Both wrap where the value is long: the label keeps at
// least half the row.
RowLayout {
    id: labelled
    property string label
    property string value
    width: parent ? parent.width : 0
    Label {
        Layout.fillWidth: true
        Layout.minimumWidth: labelled.width / 2
        text: labelled.label
        color: AppColors.primaryText
        wrapMode: Text.Wrap
    }
    Label {
        Layout.maximumWidth: labelled.width / 2
        horizontalAlignment: Text.AlignRight
        text: labelled.value
        textFormat: Text.PlainText
        color: AppColors.secondaryText
        wrapMode: Text.Wrap
    }
}
