pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// The 0–100 gauge: a green-to-red bar with a marker at the value (none below 0).
Column {
    id: gauge

    property real value: -1
    property string accessibleName

    spacing: 5
    Accessible.role: Accessible.Indicator
    Accessible.name: gauge.accessibleName

    Item {
        width: parent.width
        height: 18
        Rectangle {
            anchors.fill: parent
            radius: 7
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#34c759" }
                GradientStop { position: 0.333; color: "#ffcc00" }
                GradientStop { position: 0.667; color: "#ff9500" }
                GradientStop { position: 1.0; color: "#ff3b30" }
            }
        }
        Rectangle {
            visible: gauge.value >= 0
            width: 18
            height: 18
            radius: 9
            color: "white"
            border.width: 2
            border.color: "#b3000000"
            x: Math.max(0, Math.min(parent.width - 18, parent.width * gauge.value / 100 - 9))
        }
    }
    Row {
        width: parent.width
        Repeater {
            model: ["0", "25", "50", "75", "100"]
            delegate: Label {
                required property string modelData
                required property int index
                width: gauge.width / 5
                horizontalAlignment: index === 0 ? Text.AlignLeft : (index === 4 ? Text.AlignRight : Text.AlignHCenter)
                text: modelData
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
            }
        }
    }
}
