import QtQuick
import Brevaro.Ui

// A titled card with one series chart and an optional note; its data is one entry of the page's
// chart lists.
HealthCard {
    id: card

    required property var modelData

    title: card.modelData.title

    MetricLineChart {
        width: parent.width
        visible: !card.modelData.trend
        chart: card.modelData.chart
    }
    SleepTrendChart {
        width: parent.width
        visible: card.modelData.trend
        chart: card.modelData.chart
    }
    CaptionText {
        width: parent.width
        visible: card.modelData.note !== ""
        text: card.modelData.note
    }
}
