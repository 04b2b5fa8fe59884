import QtQuick
import Brevaro.Ui
import Brevaro.Profile

// "Konto": who is signed in, and how.
HealthCard {
    id: card
    required property AccountSectionModel section
    title: "Konto"
    LabelledValue { label: "Name"; value: card.section.accountName }
    LabelledValue { label: "Konto"; value: card.section.accountEmail }
    SymbolLine {
        width: parent.width
        symbol: card.section.sessionSymbol
        text: card.section.sessionText
    }
}
