pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Watch
import QtQuick.Controls
import QtQuick.Layouts

// Page 3: the active journeys with map, encounter, narration and choices.
Flickable {
    id: root

    required property WatchStoriesViewModel model

    implicitWidth: 208
    implicitHeight: 248
    contentHeight: column.implicitHeight + 16
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    ColumnLayout {
        id: column
        x: 8
        y: 8
        width: root.width - 24
        spacing: 12

        Label { text: "Story-Abenteuer"; font.pixelSize: 15; font.bold: true }
        Label {
            visible: !root.model.hasJourneys
            Layout.fillWidth: true
            text: "Starte eine Reise am iPhone oder im Web."
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Repeater {
            model: root.model.journeys
            delegate: WatchJourneyCard {
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                stories: root.model
            }
        }
        Slider {
            visible: root.model.showsSlider
            Layout.fillWidth: true
            from: 0
            to: root.model.sliderMaximum
            value: root.model.position
            onMoved: root.model.seek(value)
        }
        Label {
            visible: root.model.showsSlider
            text: root.model.timeText
            font.pixelSize: 11
        }
        Label {
            visible: root.model.message !== ""
            Layout.fillWidth: true
            text: root.model.message
            font.pixelSize: 11
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Button {
            id: resendButton
            visible: root.model.showsResend
            Layout.fillWidth: true
            text: "Bestätigung erneut anfragen"
            onClicked: root.model.resendPending()
            // Wider than the watch: its title takes a second line rather than losing its end.
            contentItem: Label {
                text: resendButton.text
                font: resendButton.font
                color: resendButton.palette.buttonText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
        }
        Button {
            Layout.fillWidth: true
            text: "Aktualisieren"
            onClicked: root.model.refresh()
        }
    }
}
