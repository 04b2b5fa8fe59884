import QtQuick
import Brevaro.Ui

// A titled card with one series chart and an optional note below it.
HealthCard {
    id: card

    required property MetricLineChartModel chart
    property string note

    MetricLineChart {
        width: parent.width
        chart: card.chart
    }
    CaptionText {
        width: parent.width
        visible: card.note !== ""
        text: card.note
    }
}
