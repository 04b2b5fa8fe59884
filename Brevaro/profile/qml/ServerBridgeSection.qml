import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Profile

// "Server & iOS-Bridge": the server address, stored as typed, and the bridge's state.
HealthCard {
    id: card
    required property ServerBridgeSectionModel section
    title: "Server & iOS-Bridge"
    TextField {
        width: parent.width
        placeholderText: "Server-URL"
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        text: card.section.serverURL
        onTextEdited: card.section.serverURL = text
    }
    LabelledValue { label: "Persönliche iOS-Bridge"; value: card.section.bridgeState }
    CaptionText {
        width: parent.width
        text: "Die iOS-Bridge wird beim ersten Login automatisch und sicher im Schlüsselbund eingerichtet."
    }
}
