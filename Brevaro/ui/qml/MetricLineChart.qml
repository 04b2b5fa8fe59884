import QtQuick
import QtQuick.Shapes
import Brevaro.Ui

// The history of one metric: gradient area, smooth line and a dot per value over a day axis.
Item {
    id: root

    required property MetricLineChartModel chart

    implicitWidth: 340
    implicitHeight: chart.preferredHeight
    Accessible.role: Accessible.Chart
    Accessible.name: chart.accessibleName

    Binding {
        target: root.chart
        property: "size"
        value: Qt.size(root.width, root.height)
    }

    ChartEmptyNotice {
        anchors.fill: parent
        visible: root.chart.empty
        symbol: root.chart.emptySymbol
        title: root.chart.emptyTitle
        description: root.chart.emptyDescription
    }
    ChartAxes {
        anchors.fill: parent
        visible: !root.chart.empty
        chart: root.chart
    }
    Item {
        x: root.chart.clipRect.x
        y: root.chart.clipRect.y
        width: root.chart.clipRect.width
        height: root.chart.clipRect.height
        clip: true
        visible: !root.chart.empty

        Shape {
            x: -parent.x
            y: -parent.y
            width: root.width
            height: root.height

            ShapePath {
                strokeWidth: -1
                strokeColor: "transparent"
                fillGradient: LinearGradient {
                    x1: 0
                    y1: root.chart.plotRect.y
                    x2: 0
                    y2: root.chart.baselineY
                    GradientStop { position: 0; color: root.chart.areaTopColor }
                    GradientStop { position: 1; color: root.chart.areaBottomColor }
                }
                PathSvg { path: root.chart.areaPath }
            }
        }
        PathPieces {
            x: -parent.x
            y: -parent.y
            width: root.width
            height: root.height
            paths: root.chart.linePieces
            strokeColor: root.chart.color
            strokeWidth: 2.5
        }
        PathPieces {
            x: -parent.x
            y: -parent.y
            width: root.width
            height: root.height
            paths: root.chart.dotPieces
            fillColor: root.chart.color
        }
    }
}
