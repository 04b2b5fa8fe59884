import QtQuick
import Brevaro.Ui
import Brevaro.Profile

// "Administration": the link to the administration screen, for administrators only.
HealthCard {
    id: card
    required property AdministrationSectionModel section
    visible: card.section.showsAdministration
    title: "Administration"
    ScreenLink {
        label: "Instanz konfigurieren"
        onClicked: card.section.openAdministration()
    }
}
