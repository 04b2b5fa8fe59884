import QtQuick
import QtQuick.Shapes
import Brevaro.Ui
import Brevaro.Dashboard

// The seven-day line of a tile; a hairline when there is nothing to draw.
Item {
    id: root

    required property MiniMetricChartModel line

    implicitHeight: 34
    Accessible.role: Accessible.Chart
    Accessible.name: line.accessibleName

    Binding {
        target: root.line
        property: "size"
        value: Qt.size(root.width, root.height)
    }
    Rectangle {
        visible: root.line.empty
        y: 5
        width: root.width
        height: 1
        radius: 1
        color: AppColors.cardOutline
    }
    Shape {
        visible: !root.line.empty
        anchors.fill: parent
        ShapePath {
            strokeColor: root.line.color
            strokeWidth: 2.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.line.linePath }
        }
    }
}
