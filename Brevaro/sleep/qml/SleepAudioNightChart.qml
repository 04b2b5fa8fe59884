pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Sleep

// Snoring, breathing-pause candidates and breathing sounds per night, with the legend below.
Column {
    id: root

    required property SleepAudioNightChartModel chart

    spacing: 8
    Accessible.role: Accessible.Chart
    Accessible.name: root.chart.accessibleName

    ChartEmptyNotice {
        width: parent.width
        height: 240
        visible: root.chart.empty
        symbol: Symbols.glyph("waveform")
        title: "Noch keine akustischen Signale"
        description: "Nach der nächsten aktiven Schlafüberwachung erscheinen Schnarchen, Atempause-Kandidaten und Atemgeräusche hier."
    }

    Item {
        id: plot
        width: parent.width
        height: 270
        visible: !root.chart.empty

        Binding {
            target: root.chart
            property: "size"
            value: Qt.size(plot.width, plot.height)
        }
        ChartAxes {
            anchors.fill: parent
            chart: root.chart
        }
        Repeater {
            model: root.chart.series
            delegate: Item {
                id: line
                required property string tint
                required property var linePieces
                required property var dotPieces
                anchors.fill: parent
                PathPieces {
                    anchors.fill: parent
                    paths: line.linePieces
                    strokeColor: line.tint
                    strokeWidth: 2.5
                }
                PathPieces {
                    anchors.fill: parent
                    paths: line.dotPieces
                    fillColor: line.tint
                }
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 12
        visible: !root.chart.empty
        Repeater {
            model: root.chart.legend
            delegate: Row {
                id: entry
                required property string label
                required property string tint
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Symbols.glyph("circle.fill")
                    color: entry.tint
                    font.pixelSize: Typography.caption2
                }
                Text {
                    text: entry.label
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
