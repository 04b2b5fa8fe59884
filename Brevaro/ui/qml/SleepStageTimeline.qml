pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Ui

// One session's stage bar with the sound events marked on it, the stage legend and the events.
Column {
    id: root

    required property SleepStageTimelineModel timeline

    spacing: 8

    Item {
        id: bar
        width: parent.width
        height: 42
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "#33c7c7cc"
            visible: segments.count > 0
        }
        Repeater {
            id: segments
            model: root.timeline.segments
            delegate: Rectangle {
                id: segment
                required property real x0
                required property real span
                required property string tint
                x: bar.width * segment.x0
                width: Math.max(2, bar.width * segment.span)
                height: bar.height
                radius: 2
                color: segment.tint
            }
        }
        Repeater {
            model: root.timeline.markers
            delegate: Rectangle {
                id: marker
                required property real x0
                required property string tint
                required property string label
                x: Math.max(0, Math.min(bar.width - 3, bar.width * marker.x0))
                width: 3
                height: bar.height
                radius: 1.5
                color: marker.tint
                Accessible.role: Accessible.Indicator
                Accessible.name: marker.label
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 10
        Repeater {
            model: root.timeline.legend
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
                    color: entry.tint
                    font.pixelSize: Typography.caption2
                    textFormat: Text.PlainText
                }
            }
        }
    }

    SymbolLine {
        width: parent.width
        visible: root.timeline.audioLine !== ""
        symbol: "waveform"
        text: root.timeline.audioLine
        pixelSize: Typography.caption2
    }
}
