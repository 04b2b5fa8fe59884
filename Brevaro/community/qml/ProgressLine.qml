import QtQuick
import Brevaro.Ui

// A thin progress bar: `value` from 0 to 1, filled in `tint` over a faint track.
Item {
    id: line

    property real value
    property color tint: AppColors.accentGreen

    implicitHeight: 6
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppColors.gridLine
    }
    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, line.value))
        height: parent.height
        radius: height / 2
        color: line.tint
    }
}
