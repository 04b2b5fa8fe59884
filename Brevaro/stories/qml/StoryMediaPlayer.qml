pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtMultimedia
import Brevaro.Ui
import Brevaro.Stories

// A node's narration or video: the play button until the medium was loaded, then the player
// (240 high for a video, 90 for a narration), and the load failure below.
Column {
    id: root

    required property StoryAdventuresViewModel page
    // StoryMediaRow
    required property var media

    spacing: 6

    Row {
        visible: !root.media.showsPlayer
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Symbols.glyph(root.media.symbol)
        }
        Button {
            enabled: !root.media.loading
            text: root.media.label
            onClicked: root.page.play(root.media.key, root.media.id, root.media.video)
        }
    }
    Rectangle {
        visible: root.media.showsPlayer
        width: root.width
        height: root.media.playerHeight
        radius: 12
        color: root.media.video ? "black" : AppColors.cardSurface
        border.color: AppColors.cardOutline
        Loader {
            anchors.fill: parent
            anchors.bottomMargin: 40
            active: root.media.video && root.media.active
            sourceComponent: VideoOutput {
                Component.onCompleted: root.page.attachVideoOutput(this)
            }
        }
        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            spacing: 8
            ToolButton {
                enabled: root.media.active
                text: root.media.active ? Symbols.glyph(root.page.playbackSymbol) : Symbols.glyph("play.fill")
                font.family: Symbols.fontFamily
                font.pixelSize: 22
                Accessible.name: "Wiedergabe"
                onClicked: root.page.togglePlayback()
            }
            ProgressBar {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 60
                value: root.media.active ? root.page.playbackProgress : 0
            }
        }
    }
    CaptionText {
        visible: root.media.error !== ""
        width: root.width
        text: root.media.error
    }
}
