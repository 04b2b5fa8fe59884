import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// A label with a picker of choices (rows with `label`): side by side, or the picker below the label
// where the row is too narrow for both.
GridLayout {
    id: choice
    property string label
    property alias options: box.model
    property alias currentIndex: box.currentIndex
    signal chosen(int index)
    width: parent ? parent.width : 0
    columns: name.implicitWidth + columnSpacing + box.implicitWidth <= width ? 2 : 1
    Label {
        id: name
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: choice.label
        color: AppColors.primaryText
    }
    ComboBox {
        id: box
        // As wide as its longest choice, so that neither the box nor its list cuts one.
        implicitContentWidthPolicy: ComboBox.WidestText
        Layout.maximumWidth: choice.width
        textRole: "label"
        onActivated: index => choice.chosen(index)
    }
}
