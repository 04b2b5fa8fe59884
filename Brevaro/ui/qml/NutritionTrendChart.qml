import QtQuick
import QtQuick.Shapes
import Brevaro.Ui

// Calories of the logged days as bars against the dashed daily target.
Item {
    id: root

    required property NutritionTrendChartModel chart

    implicitWidth: 340
    implicitHeight: chart.preferredHeight
    Accessible.role: Accessible.Chart
    Accessible.name: chart.accessibleName

    Binding {
        target: root.chart
        property: "size"
        value: Qt.size(root.width, root.height)
    }

    ChartAxes {
        anchors.fill: parent
        chart: root.chart
    }
    Shape {
        anchors.fill: parent

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0
                y1: root.chart.plotRect.y
                x2: 0
                y2: root.chart.plotRect.y + root.chart.plotRect.height
                GradientStop { position: 0; color: root.chart.barTopColor }
                GradientStop { position: 1; color: root.chart.barBottomColor }
            }
            PathSvg { path: root.chart.barsPath }
        }
    }
    Shape {
        anchors.fill: parent
        visible: root.chart.hasTarget

        ShapePath {
            strokeColor: AppColors.warningOrange
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [2.5, 2]
            fillColor: "transparent"
            startX: root.chart.plotRect.x
            startY: root.chart.targetY
            PathLine {
                x: root.chart.plotRect.x + root.chart.plotRect.width
                y: root.chart.targetY
            }
        }
    }
    // On the card's own surface, so a bar under the rule never runs through the words.
    Rectangle {
        visible: root.chart.hasTarget
        x: root.chart.plotRect.x + 2
        y: root.chart.targetY - height - 2
        width: targetText.implicitWidth + 8
        height: targetText.implicitHeight + 2
        radius: 3
        color: AppColors.cardSurface
        Text {
            id: targetText
            anchors.centerIn: parent
            text: root.chart.targetLabel
            textFormat: Text.PlainText
            color: AppColors.warningOrange
            font.pixelSize: Typography.caption2
        }
    }
}
