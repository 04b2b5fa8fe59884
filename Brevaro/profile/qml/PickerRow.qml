import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// A label with a picker of choices (rows with `label`).
RowLayout {
    id: choice
    property string label
    property alias options: box.model
    property alias currentIndex: box.currentIndex
    signal chosen(int index)
    width: parent ? parent.width : 0
    Label {
        Layout.fillWidth: true
        text: choice.label
        color: AppColors.primaryText
    }
    ComboBox {
        id: box
        textRole: "label"
        onActivated: index => choice.chosen(index)
    }
}
