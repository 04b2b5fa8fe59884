pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Profile

// "Kalender & Trainingsverfügbarkeit": calendar access, the last transfer of busy times and the
// training-calendar subscription.
HealthCard {
    id: card
    required property CalendarSectionModel section
    title: "Kalender & Trainingsverfügbarkeit"
    SymbolLine {
        width: parent.width
        symbol: "calendar.badge.clock"
        text: "Optional: Brevaro überträgt ausschließlich Beginn und Ende belegter Zeitfenster der nächsten acht Wochen. Titel, Teilnehmer, Orte und Notizen bleiben auf dem iPhone."
    }
    Button {
        visible: card.section.calendarAccess === "notDetermined"
        text: "Kalenderzugriff erlauben && synchronisieren"
        enabled: card.section.writeEnabled
        onClicked: card.section.requestCalendarAccess()
    }
    CaptionText {
        width: parent.width
        visible: card.section.calendarAccess === "denied"
        text: "Kalenderzugriff ist in iOS deaktiviert."
    }
    Button {
        visible: card.section.calendarAccess === "denied"
        text: "iOS-Einstellungen öffnen"
        onClicked: card.section.openSystemSettings()
    }
    Repeater {
        model: card.section.calendarTransfer
        // The rows fill the component's own properties: declaring them again would hide those
        // from the labels that read them.
        delegate: LabelledValue {
            required label
            required value
        }
    }
    CaptionText {
        width: parent.width
        visible: card.section.showsNoTransfer
        text: "Kalender freigegeben, aber noch keine Verfügbarkeit übertragen."
    }
    Button {
        visible: card.section.calendarAccess === "authorized"
        text: "Verfügbarkeit jetzt synchronisieren"
        enabled: card.section.writeEnabled
        onClicked: card.section.syncCalendar()
    }
    Button {
        text: "Trainingskalender in iOS abonnieren"
        enabled: card.section.writeEnabled
        onClicked: card.section.subscribeTrainingCalendar()
    }
    CaptionText {
        width: parent.width
        visible: text.length > 0
        text: card.section.actionNote
    }
}
