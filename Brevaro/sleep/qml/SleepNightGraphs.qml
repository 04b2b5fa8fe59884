pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Sleep

// The last recorded night: per session its source and times, the two durations and the stage bar
// with the night's sound events.
Column {
    id: root

    required property SleepPageModel page

    spacing: 16

    Label {
        text: root.page.nightTitle
        font.pixelSize: Typography.subheadline
        font.weight: Font.DemiBold
        color: AppColors.secondaryText
        textFormat: Text.PlainText
    }

    Repeater {
        model: root.page.nightSessions
        delegate: Column {
            id: session
            required property var modelData
            width: root.width
            spacing: 8

            Item {
                width: parent.width
                implicitHeight: header.implicitHeight
                Column {
                    id: header
                    width: parent.width - (longest.visible ? longest.implicitWidth + 8 : 0)
                    spacing: 2
                    Label {
                        text: session.modelData.source
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                    CaptionText {
                        width: parent.width
                        text: session.modelData.line
                    }
                }
                Label {
                    id: longest
                    anchors.right: parent.right
                    visible: session.modelData.preferred
                    text: "Längste Sitzung"
                    font.pixelSize: Typography.caption2
                    font.bold: true
                    color: AppColors.accentGreen
                }
            }

            Row {
                width: parent.width
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: "Im Bett " + session.modelData.inBed + ", Geschlafen " + session.modelData.slept
                Repeater {
                    model: [
                        { symbol: "bed.double.fill", title: "Im Bett", value: session.modelData.inBed },
                        { symbol: "moon.zzz.fill", title: "Geschlafen", value: session.modelData.slept }
                    ]
                    delegate: Row {
                        id: tile
                        required property var modelData
                        width: (session.width - 12) / 2
                        spacing: 8
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Symbols.glyph(tile.modelData.symbol)
                            color: AppColors.accentGreen
                        }
                        Column {
                            width: tile.width - x
                            spacing: 2
                            CaptionText {
                                text: tile.modelData.title
                            }
                            Label {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                text: tile.modelData.value
                                font.pixelSize: Typography.subheadline
                                font.weight: Font.DemiBold
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
            }

            SleepStageTimeline {
                width: parent.width
                visible: session.modelData.hasStages
                session: session.modelData
            }

            CaptionText {
                width: parent.width
                visible: text !== ""
                text: session.modelData.note
            }

            Rectangle {
                width: parent.width
                height: 1
                visible: session.modelData.divider
                color: AppColors.gridLine
            }
        }
    }

    SymbolLine {
        width: parent.width
        visible: root.page.nightAudioNote !== ""
        symbol: "waveform"
        text: root.page.nightAudioNote
    }
}
