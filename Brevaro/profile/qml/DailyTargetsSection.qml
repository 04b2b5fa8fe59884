import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Profile

// "Tagesziele": the daily nutrition targets and their recalculation.
HealthCard {
    id: card
    required property DailyTargetsSectionModel section
    title: "Tagesziele"
    NumberRows {
        section: card.section
        model: card.section.targetFields
    }
    Button {
        text: "Tagesziele neu berechnen"
        enabled: card.section.writeEnabled
        onClicked: card.section.recalculateTargets()
    }
    CaptionText {
        objectName: "actionNote"
        width: parent.width
        visible: text.length > 0
        text: card.section.actionNote
    }
    CaptionText {
        width: parent.width
        visible: text !== ""
        text: card.section.targetBasis
    }
    ScreenLink {
        label: "Berechnung, Grenzen & Quellen"
        onClicked: card.section.openSources()
    }
}
