pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Sleep

// The user's retained clips with the playlist button and a play button per row.
Column {
    id: root

    required property SleepViewModel page

    spacing: 8

    Button {
        text: root.page.playlistTitle
        enabled: root.page.playlistEnabled
        highlighted: true
        onClicked: root.page.togglePlaylist()
    }
    Repeater {
        model: root.page.recordings
        delegate: Column {
            id: row
            required property string eventId
            required property string label
            required property string detail
            required property string glyph
            width: root.width
            spacing: 6
            Item {
                width: parent.width
                implicitHeight: Math.max(texts.implicitHeight, play.implicitHeight)
                Column {
                    id: texts
                    anchors.left: parent.left
                    anchors.right: play.left
                    spacing: 3
                    Label {
                        text: row.label
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                    CaptionText {
                        width: parent.width
                        text: row.detail
                    }
                }
                ToolButton {
                    id: play
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.glyph
                    font.family: Symbols.fontFamily
                    font.pixelSize: 26
                    Accessible.name: "Aufnahme abspielen"
                    onClicked: root.page.playRecording(row.eventId)
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: AppColors.gridLine
            }
        }
    }
    CaptionText {
        width: parent.width
        text: "Aufnahmen werden verschlüsselt gespeichert und nach der im Profil gewählten Frist automatisch gelöscht."
    }
}
