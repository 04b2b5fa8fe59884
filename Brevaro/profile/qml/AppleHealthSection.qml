import QtQuick
import Brevaro.Ui
import Brevaro.HealthKitUi

// "Apple Health": the shared release section, and which device syncs.
HealthCard {
    id: card
    required property HealthKitAuthorizationModel section
    title: "Apple Health"
    HealthKitAuthorizationContent {
        width: parent.width
        model: card.section
    }
    CaptionText {
        width: parent.width
        text: "Nur das ausgewählte Gerät liest aus HealthKit und schreibt Serverdaten zurück. So entstehen bei mehreren iPhones oder iPads keine doppelten Trainings und Messwerte."
    }
}
