import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// "Profil speichern", with the note of how the last save went.
ColumnLayout {
    id: block
    required property ProfileSaveSectionModel section
    spacing: 16
    Button {
        Layout.fillWidth: true
        text: "Profil speichern"
        enabled: block.section.writeEnabled
        highlighted: true
        onClicked: block.section.saveProfile()
    }
    CaptionText {
        objectName: "actionNote"
        Layout.fillWidth: true
        visible: text.length > 0
        text: block.section.actionNote
    }
}
