pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Stories

// The story adventures: error and retry, the notice while the feature is off, the journeys, the
// earned rewards and the stories to start.
Flickable {
    id: root

    required property StoryAdventuresViewModel model

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {}
    PullToRefresh {
        flickable: root
        onRefreshRequested: root.model.refresh()
    }

    Rectangle {
        parent: root
        anchors.fill: parent
        z: -1
        color: AppColors.pageBackground
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 20

        Row {
            anchors.right: parent.right
            spacing: 8
            BusyIndicator {
                visible: root.model.loading
                running: root.model.loading
                width: 28
                height: 28
            }
            ToolButton {
                text: Symbols.glyph("arrow.clockwise")
                font.family: Symbols.fontFamily
                font.pixelSize: 22
                Accessible.name: "Aktualisieren"
                onClicked: root.model.refresh()
            }
        }

        Label {
            visible: root.model.errorText !== ""
            width: parent.width
            text: root.model.errorText
            color: AppColors.warningOrange
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Button {
            visible: root.model.errorText !== ""
            flat: true
            text: "Erneut laden"
            onClicked: root.model.refresh()
        }

        Column {
            visible: root.model.showsNotEnabled
            width: parent.width
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Symbols.glyph("map")
                font.pixelSize: 40
                color: AppColors.secondaryText
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Abenteuer werden vorbereitet"
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            CaptionText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Die Funktion ist noch nicht freigeschaltet."
            }
        }

        Repeater {
            model: root.model.journeys
            delegate: StoryJourneyCard {
                width: column.width
                page: root.model
            }
        }

        Label {
            visible: root.model.showsRewards
            text: "Deine Reise-Erfolge"
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        Repeater {
            model: root.model.rewards
            delegate: StoryRewardRow {
                width: column.width
                page: root.model
            }
        }

        Label {
            visible: root.model.showsCatalog
            text: "Neue Reise beginnen"
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        Repeater {
            model: root.model.showsCatalog ? root.model.catalog : null
            delegate: HealthCard {
                id: story
                required property string storyId
                required property var map
                required property string title
                required property string mission
                required property string sports
                required property string teamMode
                required property bool soloEnabled
                required property bool teamEnabled
                width: column.width
                StoryImage {
                    width: parent.width
                    image: story.map
                }
                Label {
                    width: parent.width
                    text: story.title
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                }
                Label {
                    width: parent.width
                    text: story.mission
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                }
                CaptionText {
                    width: parent.width
                    text: story.sports
                }
                CaptionText {
                    width: parent.width
                    color: AppColors.primaryText
                    text: story.teamMode
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Button {
                        text: "Allein starten"
                        enabled: story.soloEnabled
                        onClicked: root.model.startSolo(story.storyId)
                    }
                    Button {
                        text: "Team starten"
                        enabled: story.teamEnabled
                        onClicked: root.model.askTeamStart(story.storyId)
                    }
                }
            }
        }
    }

    Dialog {
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 420)
        modal: true
        // Takes the keys while open: Esc never reaches the screen behind it.
        focus: true
        visible: root.model.confirmationTitle !== ""
        onClosed: root.model.dismiss()
        contentItem: Label {
            text: root.model.confirmationTitle
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        footer: DialogButtonBox {
            Button {
                text: "Abbrechen"
                onClicked: root.model.dismiss()
            }
            TintedButton {
                text: root.model.confirmationAction
                tint: root.model.confirmationDestructive ? AppColors.urgentRed : AppColors.accentGreen
                onClicked: root.model.confirm()
            }
        }
    }
}
