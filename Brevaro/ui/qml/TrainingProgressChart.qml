pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import Brevaro.Ui

// Minutes of the completed trainings as bars coloured by exertion, with the exertion line.
Item {
    id: root

    required property TrainingProgressChartModel chart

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
    Repeater {
        model: root.chart.barSeries
        delegate: Shape {
            id: bars
            required property string tint
            required property string path
            anchors.fill: parent

            ShapePath {
                strokeWidth: -1
                strokeColor: "transparent"
                fillColor: bars.tint
                PathSvg { path: bars.path }
            }
        }
    }
    PathPieces {
        anchors.fill: parent
        paths: root.chart.linePieces
        strokeColor: root.chart.lineColor
        strokeWidth: 2
    }
    PathPieces {
        anchors.fill: parent
        paths: root.chart.dotPieces
        fillColor: root.chart.lineColor
    }
    // Below the day labels, in the rows the model made room for.
    Flow {
        objectName: "legend"
        y: root.chart.legendY
        width: root.width
        spacing: root.chart.legendSpacing

        Repeater {
            model: root.chart.legend
            delegate: Row {
                id: entry
                required property string label
                required property string tint
                spacing: root.chart.legendDotGap
                Rectangle {
                    width: root.chart.legendDot
                    height: root.chart.legendDot
                    radius: width / 2
                    color: entry.tint
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: entry.label
                    textFormat: Text.PlainText
                    font: root.chart.labelFont
                    color: AppColors.secondaryText
                }
            }
        }
    }
}
