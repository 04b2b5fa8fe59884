pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// The last recorded night: per session its source and times, the two durations and the stage bar
// with the night's sound events.
Column {
    id: root

    required property SleepNightGraphsModel graphs

    spacing: 16

    Label {
        text: root.graphs.title
        font.pixelSize: Typography.subheadline
        font.weight: Font.DemiBold
        color: AppColors.secondaryText
        textFormat: Text.PlainText
    }

    Repeater {
        model: root.graphs.sessions
        delegate: Column {
            id: session
            required property int index
            required property string source
            required property string line
            required property bool preferred
            required property string inBed
            required property string slept
            required property bool hasStages
            required property string note
            required property bool divider
            width: root.width
            spacing: 8

            Item {
                width: parent.width
                implicitHeight: header.implicitHeight
                Column {
                    id: header
                    width: parent.width - (longest.visible ? longest.implicitWidth + 8 : 0)
                    spacing: 2
                    // Wraps beside "Längste Sitzung" rather than running under it.
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: session.source
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                    CaptionText {
                        width: parent.width
                        text: session.line
                    }
                }
                Label {
                    id: longest
                    anchors.right: parent.right
                    visible: session.preferred
                    text: "Längste Sitzung"
                    font.pixelSize: Typography.caption2
                    font.bold: true
                    color: AppColors.accentGreen
                }
            }

            // The two durations, read as one element.
            Row {
                width: parent.width
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: "Im Bett " + session.inBed + ", Geschlafen " + session.slept
                SleepDurationTile {
                    width: (parent.width - 25) / 2
                    symbol: "bed.double.fill"
                    title: "Im Bett"
                    value: session.inBed
                }
                Rectangle {
                    width: 1
                    height: 36
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppColors.gridLine
                }
                SleepDurationTile {
                    width: (parent.width - 25) / 2
                    symbol: "moon.zzz.fill"
                    title: "Geschlafen"
                    value: session.slept
                }
            }

            SleepStageTimeline {
                width: parent.width
                visible: session.hasStages
                timeline: root.graphs.timeline(session.index)
            }

            CaptionText {
                width: parent.width
                visible: text !== ""
                text: session.note
            }

            Rectangle {
                width: parent.width
                height: 1
                visible: session.divider
                color: AppColors.gridLine
            }
        }
    }

    SymbolLine {
        width: parent.width
        visible: root.graphs.audioNote !== ""
        symbol: "waveform"
        text: root.graphs.audioNote
    }
}
