import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// "Fitness & Ranglisten": the leaderboard pseudonym, birth year and biological sex.
HealthCard {
    id: card
    required property FitnessDataSectionModel section
    title: "Fitness & Ranglisten"
    TextField {
        width: parent.width
        placeholderText: "Ranglisten-Pseudonym"
        text: card.section.fitnessAlias
        onTextEdited: card.section.fitnessAlias = text
    }
    RowLayout {
        width: parent.width
        Label {
            Layout.fillWidth: true
            text: "Geburtsjahr"
            color: AppColors.primaryText
        }
        LocaleNumberField {
            Layout.preferredWidth: 110
            input: card.section.birthYear
            placeholderText: "Geburtsjahr"
            inputMethodHints: Qt.ImhDigitsOnly
            Accessible.name: "Geburtsjahr"
        }
    }
    PickerRow {
        label: "Biologisches Geschlecht"
        options: card.section.sexOptions
        currentIndex: card.section.sexIndex
        onChosen: index => card.section.sexIndex = index
    }
    CaptionText {
        width: parent.width
        text: "Geburtsjahr und biologisches Geschlecht dienen der altersbezogenen VO₂max-Farbskala. Andere Benutzer sehen nur das Pseudonym und erst nach deiner separaten Ranglisten-Einwilligung."
    }
}
