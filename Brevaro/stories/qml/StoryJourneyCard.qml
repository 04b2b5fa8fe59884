pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Stories

// One journey: the invitation controls for a non-member, else map, distances, encounter,
// choices, diary, team and the leave or end button.
HealthCard {
    id: card
    objectName: "journey-" + card.journeyId

    required property StoryAdventuresViewModel page
    required property string journeyId
    required property string kindLabel
    required property string title
    required property string mission
    required property bool member
    required property var map
    required property string distanceLine
    required property string shortfallLine
    required property var encounter
    required property bool completed
    required property var choices
    required property string choiceHint
    required property var diary
    required property bool team
    required property var members
    required property bool showsTeamTools
    required property var friends
    required property var transferTargets
    required property string leaveLabel

    property bool diaryOpen: false
    property bool teamOpen: false

    CaptionText {
        text: card.kindLabel
    }
    Label {
        width: parent.width
        text: card.title
        font.pixelSize: 22
        font.weight: Font.Bold
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
    Label {
        width: parent.width
        text: card.mission
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }

    // Invitation.
    Button {
        visible: !card.member
        text: "Einladung annehmen"
        onClicked: card.page.askJoin(card.journeyId)
    }
    Button {
        visible: !card.member
        text: "Ablehnen"
        onClicked: card.page.decline(card.journeyId)
    }

    // The journey.
    StoryMapView {
        visible: card.member && card.map.image.shown
        width: parent.width
        map: card.map
    }
    Label {
        visible: card.member
        width: parent.width
        text: card.distanceLine
        font.pixelSize: Typography.headline
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
    Label {
        visible: card.shortfallLine !== ""
        width: parent.width
        text: card.shortfallLine
        color: AppColors.warningOrange
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
    // Counted, not the list itself: a node whose values change (a player starts) keeps its view
    // and the sections open in it.
    Repeater {
        model: card.encounter.length
        delegate: StoryEncounterView {
            required property int index
            width: card.width - 32
            page: card.page
            encounter: card.encounter[index]
        }
    }
    Row {
        visible: card.completed
        spacing: 6
        SymbolIcon {
            glyph: Symbols.glyph("medal.fill")
            color: AppColors.accentGreen
        }
        Label {
            text: "Abenteuer abgeschlossen"
            color: AppColors.accentGreen
        }
    }
    Repeater {
        model: card.choices
        delegate: Button {
            required property var modelData
            width: card.width - 32
            highlighted: true
            text: modelData.label
            onClicked: card.page.choose(card.journeyId, modelData.edgeId)
        }
    }
    CaptionText {
        visible: card.choiceHint !== ""
        width: parent.width
        text: card.choiceHint
    }
    ToolButton {
        objectName: "diary-" + card.journeyId
        visible: card.member
        text: (card.diaryOpen ? "▾ " : "▸ ") + "Reisetagebuch"
        onClicked: card.diaryOpen = !card.diaryOpen
    }
    Repeater {
        model: card.diaryOpen ? card.diary.length : 0
        delegate: StoryEncounterView {
            required property int index
            width: card.width - 32
            page: card.page
            encounter: card.diary[index]
        }
    }
    ToolButton {
        visible: card.member && card.team
        text: (card.teamOpen ? "▾ " : "▸ ") + "Team"
        onClicked: card.teamOpen = !card.teamOpen
    }
    Column {
        visible: card.member && card.team && card.teamOpen
        width: parent.width
        spacing: 6
        Repeater {
            model: card.members
            delegate: Item {
                id: memberRow
                required property var modelData
                width: card.width - 32
                implicitHeight: alias.implicitHeight
                CaptionText {
                    id: alias
                    text: memberRow.modelData.alias
                }
                CaptionText {
                    anchors.right: parent.right
                    text: memberRow.modelData.distance
                }
            }
        }
        Row {
            visible: card.showsTeamTools
            spacing: 8
            Button {
                text: "Freund einladen"
                onClicked: friendMenu.open()
                Menu {
                    id: friendMenu
                    Repeater {
                        model: card.friends
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.alias
                            onTriggered: card.page.invite(card.journeyId, modelData.userId)
                        }
                    }
                }
            }
            Button {
                text: "Leitung übertragen"
                onClicked: transferMenu.open()
                Menu {
                    id: transferMenu
                    Repeater {
                        model: card.transferTargets
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.alias
                            onTriggered: card.page.transfer(card.journeyId, modelData.userId)
                        }
                    }
                }
            }
        }
    }
    TintedButton {
        visible: card.member && card.leaveLabel !== ""
        text: card.leaveLabel
        tint: AppColors.urgentRed
        onClicked: card.page.askLeave(card.journeyId)
    }
}
