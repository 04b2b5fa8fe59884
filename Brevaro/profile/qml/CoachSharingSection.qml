import QtQuick
import Brevaro.Ui
import Brevaro.Profile

// "OpenAI Health Coach": the sharing of minimised health data with the coach.
HealthCard {
    id: card
    required property CoachSharingSectionModel section
    title: "OpenAI Health Coach"
    FormSwitch {
        width: parent.width
        text: "Minimierte Gesundheitsdaten freigeben"
        checked: card.section.aiDataConsent
        enabled: !card.section.isDemoSession
        onToggled: card.section.aiDataConsent = checked
    }
    CaptionText {
        width: parent.width
        text: "Übertragen werden minimierte 30-Tage-Aggregate aller verfügbaren Messwerte und Schlafkategorien, 14-Tage-Ernährungssummen, datensparsame 30-Tage-Workout-Zusammenfassungen, Ziel und Niveau. Nicht übertragen werden GPS-Tracks, Name, E-Mail, Tokens, Rohdaten-IDs oder private Check-in-Notizen."
    }
    LabelledValue { label: "API"; value: card.section.coachApi }
    LabelledValue {
        visible: card.section.coachModel !== ""
        label: "Modell"
        value: card.section.coachModel
    }
}
