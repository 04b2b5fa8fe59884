pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Stories

// One node: title, text, what is known of its media, its picture and its players.
Column {
    id: root

    required property StoryAdventuresViewModel page
    // StoryEncounterRow
    required property var encounter

    // The media ids whose transcript is open: kept here, as the notes' delegates are made anew
    // when a medium's first download adds a note.
    property var openTranscripts: []

    spacing: 10

    Label {
        width: root.width
        text: root.encounter.title
        font.pixelSize: Typography.headline
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
    Label {
        width: root.width
        text: root.encounter.text
        font.pixelSize: Typography.body
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
    Repeater {
        model: root.encounter.notes
        delegate: Column {
            id: note
            required property var modelData
            readonly property bool expanded: root.openTranscripts.includes(modelData.id)
            width: root.width
            spacing: 4
            Label {
                visible: note.modelData.aiGenerated
                text: "KI-generiert"
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
            }
            Label {
                visible: note.modelData.attribution !== ""
                width: note.width
                text: note.modelData.attribution
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
            ToolButton {
                objectName: "transcript-" + note.modelData.id
                visible: note.modelData.transcript !== ""
                text: (note.expanded ? "▾ " : "▸ ") + "Transkript / Beschreibung"
                onClicked: {
                    const id = note.modelData.id;
                    root.openTranscripts = note.expanded ? root.openTranscripts.filter(open => open !== id)
                                                         : root.openTranscripts.concat([id]);
                }
            }
            Label {
                visible: note.expanded && note.modelData.transcript !== ""
                width: note.width
                text: note.modelData.transcript
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }
    StoryImage {
        width: root.width
        image: root.encounter.image
    }
    Repeater {
        model: root.encounter.players
        delegate: StoryMediaPlayer {
            required property var modelData
            width: root.width
            page: root.page
            media: modelData
        }
    }
}
