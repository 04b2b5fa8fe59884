import QtQuick
import QtQuick.Shapes
import Brevaro.Ui

// A 30-day trend of a 0–100 score with dashed guides at 25, 50 and 75; without nights a notice in
// place of an empty chart.
Item {
    id: root

    required property MetricLineChartModel chart

    implicitWidth: 340
    implicitHeight: root.chart.empty ? 220 : 230
    Accessible.role: Accessible.Chart
    Accessible.name: "Experimenteller Frühwarntrend der letzten 30 Tage"

    ChartEmptyNotice {
        anchors.fill: parent
        visible: root.chart.empty
        symbol: Symbols.glyph("waveform.path.ecg")
        title: "Noch kein Trend"
        description: "Die Kurve entsteht nach ausgewerteten Nächten."
    }
    MetricLineChart {
        anchors.fill: parent
        visible: !root.chart.empty
        chart: root.chart
    }
    Shape {
        objectName: "guides"
        anchors.fill: parent
        visible: !root.chart.empty
        ShapePath {
            strokeColor: root.chart.guideColor
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 4]
            fillColor: "transparent"
            PathSvg { path: root.chart.guidesPath }
        }
    }
}
