import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// "Darstellung & Mitteilungen": theme and notification kinds, saved together, and the push row.
HealthCard {
    id: card
    required property AppearanceSectionModel section
    title: "Darstellung & Mitteilungen"
    PickerRow {
        label: "Farbschema"
        options: card.section.themeOptions
        currentIndex: card.section.themeIndex
        onChosen: index => card.section.themeIndex = index
    }
    FormSwitch {
        width: parent.width
        text: "Freund hat Training abgeschlossen"
        checked: card.section.notifyFriendTraining
        onToggled: card.section.notifyFriendTraining = checked
    }
    FormSwitch {
        width: parent.width
        text: "Eigene Ranglistenposition oder Führung ändert sich"
        checked: card.section.notifyLeaderboard
        onToggled: card.section.notifyLeaderboard = checked
    }
    LabelledValue { label: "iOS-Mitteilungen"; value: card.section.pushStateText }
    SymbolLine {
        width: parent.width
        visible: card.section.pushRow === "warning"
        symbol: "exclamationmark.triangle"
        text: "APNs ist auf dem Server noch nicht konfiguriert."
        color: AppColors.warningOrange
    }
    CaptionText {
        width: parent.width
        visible: card.section.pushRow === "consent"
        text: "Stimme zuerst oben der Einwilligung „Optionale iPhone-Mitteilungen“ zu."
    }
    RowLayout {
        visible: card.section.pushRow === "checking"
        BusyIndicator { running: parent.visible }
        Label { text: "iOS-Freigabe wird geprüft" }
    }
    Button {
        visible: card.section.pushRow === "button"
        text: card.section.pushButtonTitle
        enabled: !card.section.isDemoSession
        onClicked: card.section.pushButtonPressed()
    }
    Button {
        text: "Einstellungen speichern"
        enabled: !card.section.isDemoSession
        onClicked: card.section.savePreferences()
    }
    CaptionText {
        objectName: "actionNote"
        width: parent.width
        visible: text.length > 0
        text: card.section.actionNote
    }
    CaptionText {
        width: parent.width
        text: "Die Systemfreigabe wird erst nach deiner ausdrücklichen Einwilligung angefragt. Mitteilungsarten bleiben einzeln abschaltbar."
    }
}
