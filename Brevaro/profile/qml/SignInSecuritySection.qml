import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Profile

// "Anmeldesicherheit": a passkey for this device and a new password.
HealthCard {
    id: card
    required property SignInSecuritySectionModel section
    title: "Anmeldesicherheit"
    Button {
        visible: card.section.showsPasskey
        text: "Passkey auf diesem Gerät hinzufügen"
        enabled: !card.section.isDemoSession
        onClicked: card.section.addPasskey()
    }
    TextField {
        width: parent.width
        visible: card.section.showsPassword
        placeholderText: "Neues Passwort (mindestens 12 Zeichen)"
        echoMode: TextInput.Password
        text: card.section.newPassword
        onTextEdited: card.section.newPassword = text
    }
    Button {
        visible: card.section.showsPassword
        text: "Passwort setzen"
        enabled: card.section.passwordButtonEnabled
        onClicked: card.section.setPassword()
    }
    CaptionText {
        objectName: "actionNote"
        width: parent.width
        visible: text.length > 0
        text: card.section.actionNote
    }
    CaptionText {
        width: parent.width
        text: "Passkeys verwenden Face ID/Touch ID und einen privaten Schlüssel. Neue Web-Browser können zusätzlich per E-Mail genehmigt werden; die iOS-App verwendet eigene geschützte Sitzungstokens."
    }
}
