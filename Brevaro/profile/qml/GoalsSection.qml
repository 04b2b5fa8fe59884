import QtQuick
import Brevaro.Ui
import Brevaro.Profile

// "Ziele": goal, training level, diet and height, written into the profile as typed.
HealthCard {
    id: card
    required property GoalsSectionModel section
    title: "Ziele"
    FormTextArea {
        width: parent.width
        placeholderText: "Gesundheits- oder Trainingsziel"
        wrapMode: TextEdit.Wrap
        text: card.section.goal
        onTextChanged: card.section.goal = text
    }
    PickerRow {
        label: "Trainingsniveau"
        options: card.section.trainingLevels
        currentIndex: card.section.trainingLevelIndex
        onChosen: index => card.section.trainingLevelIndex = index
    }
    FormTextArea {
        width: parent.width
        placeholderText: "Ernährungsweise / Präferenzen"
        wrapMode: TextEdit.Wrap
        text: card.section.dietaryPreferences
        onTextChanged: card.section.dietaryPreferences = text
    }
    NumberRows {
        section: card.section
        model: card.section.bodyFields
    }
}
