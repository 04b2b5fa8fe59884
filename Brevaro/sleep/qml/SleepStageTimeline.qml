pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Ui

// One session's stage bar with the sound events marked on it, the stage legend and the events.
Column {
    id: root

    required property var session

    spacing: 8

    Item {
        id: bar
        width: parent.width
        height: 42
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "#33c7c7cc"
            visible: root.session.segments.length > 0
        }
        Repeater {
            model: root.session.segments
            delegate: Rectangle {
                required property var modelData
                x: bar.width * modelData.x
                width: Math.max(2, bar.width * modelData.width)
                height: bar.height
                radius: 2
                color: modelData.color
            }
        }
        Repeater {
            model: root.session.markers
            delegate: Rectangle {
                required property var modelData
                x: Math.max(0, Math.min(bar.width - 3, bar.width * modelData.x))
                width: 3
                height: bar.height
                radius: 1.5
                color: modelData.color
                Accessible.role: Accessible.Indicator
                Accessible.name: modelData.label
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 10
        Repeater {
            model: root.session.legend
            delegate: Row {
                id: entry
                required property var modelData
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Symbols.glyph("circle.fill")
                    color: entry.modelData.color
                    font.pixelSize: Typography.caption2
                }
                Text {
                    text: entry.modelData.text
                    color: entry.modelData.color
                    font.pixelSize: Typography.caption2
                    textFormat: Text.PlainText
                }
            }
        }
    }

    SymbolLine {
        width: parent.width
        visible: root.session.audioLine !== ""
        symbol: "waveform"
        text: root.session.audioLine
        pixelSize: Typography.caption2
    }
}
