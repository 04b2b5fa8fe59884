pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Watch
import QtQuick.Controls
import QtQuick.Layouts

// One journey of the story page.
ColumnLayout {
    id: card

    required property WatchStoriesViewModel stories
    required property string id
    required property string title
    required property string mission
    required property string mapSource
    required property var trail
    required property double positionX
    required property double positionY
    required property string travelled
    required property bool hasEncounter
    required property string encounterTitle
    required property string encounterText
    required property bool showsImageRow
    required property string imageSource
    required property bool showsNarrationRow
    required property bool narrationLoaded
    required property string narrationButton
    required property bool showsVideoHint
    required property var choices
    required property bool choicesEnabled
    required property bool waitsForCaptain

    spacing: 10

    Label {
        Layout.fillWidth: true
        text: card.title
        font.pixelSize: 15
        font.bold: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Label {
        Layout.fillWidth: true
        text: card.mission
        font.pixelSize: 11
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Image {
        id: map
        visible: card.mapSource !== ""
        Layout.fillWidth: true
        Layout.preferredHeight: visible && implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
        source: card.mapSource
        fillMode: Image.PreserveAspectFit
        WatchTrail {
            anchors.fill: parent
            points: card.trail
            positionX: card.positionX
            positionY: card.positionY
        }
    }
    Button {
        visible: card.mapSource === ""
        Layout.fillWidth: true
        text: "Karte laden"
        onClicked: card.stories.requestMap(card.id)
    }
    Label {
        text: card.travelled
        font.pixelSize: 12
    }
    Label {
        visible: card.hasEncounter
        Layout.fillWidth: true
        text: card.encounterTitle
        font.pixelSize: 15
        font.bold: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Label {
        visible: card.hasEncounter
        Layout.fillWidth: true
        text: card.encounterText
        font.pixelSize: 12
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Image {
        visible: card.showsImageRow && card.imageSource !== ""
        Layout.fillWidth: true
        Layout.preferredHeight: visible && implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
        source: card.imageSource
        fillMode: Image.PreserveAspectFit
    }
    Button {
        visible: card.showsImageRow && card.imageSource === ""
        Layout.fillWidth: true
        text: "Bild laden"
        onClicked: card.stories.requestImage(card.id)
    }
    Button {
        visible: card.showsNarrationRow
        Layout.fillWidth: true
        text: card.narrationButton
        onClicked: card.stories.narrationTapped(card.id)
    }
    Label {
        visible: card.showsVideoHint
        text: "Video am iPhone verfügbar"
        font.pixelSize: 11
    }
    Repeater {
        model: card.choices
        delegate: Button {
            required property var modelData
            Layout.fillWidth: true
            text: modelData.label
            enabled: card.choicesEnabled
            onClicked: card.stories.choose(card.id, modelData.edgeId)
        }
    }
    Label {
        visible: card.waitsForCaptain
        text: "Wartet auf die Teamleitung"
        font.pixelSize: 12
    }
}
