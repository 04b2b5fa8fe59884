import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.App
import Brevaro.HealthKitUi

// The sign-in screen: the methods the server offers, the demo, the server check and the status.
Rectangle {
    id: screen

    readonly property LoginViewModel login: AppEnvironment.shell.login
    // The face of the white-tinted bordered buttons on the dark card.
    readonly property color borderedWhite: Qt.rgba(1, 1, 1, 0.16)

    implicitWidth: 390
    implicitHeight: 844
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: AppColors.launchNavy }
        GradientStop { position: 1; color: Qt.rgba(0.05, 0.26, 0.23, 1) }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 100
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: column
            y: 70
            width: Math.min(flick.width - 48, 760)
            x: (flick.width - width) / 2
            spacing: 24

            LaunchLogo {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 116
                Layout.preferredHeight: 116
                Accessible.ignored: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Brevaro"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 34
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Deine Gesundheitsdaten, dein Training und dein persönlicher Coach – für jede Person mit eigenem, sicher getrenntem Konto."
                color: Qt.rgba(1, 1, 1, 0.72)
                font.pixelSize: Typography.subheadline
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Apple Health, Garmin, Withings, Strava, Bosch eBike Flow, Ernährung, Schlaftrends und Trainingsplanung an einem Ort. Community-Gruppen sind optional."
                color: Qt.rgba(1, 1, 1, 0.62)
                font.pixelSize: Typography.caption
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: card.implicitHeight + 40
                radius: 24
                color: Qt.rgba(1, 1, 1, 0.14)

                ColumnLayout {
                    id: card
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 14

                    Button {
                        Layout.fillWidth: true
                        visible: screen.login.showsMicrosoft
                        enabled: !screen.login.busy
                        highlighted: true
                        text: "Mit Microsoft 365 anmelden"
                        onClicked: screen.login.signInWithMicrosoft()
                    }
                    Button {
                        Layout.fillWidth: true
                        visible: screen.login.showsApple
                        enabled: !screen.login.busy
                        text: "Mit Apple anmelden"
                        onClicked: screen.login.signInWithApple()
                    }
                    Button {
                        Layout.fillWidth: true
                        visible: screen.login.showsGoogle
                        enabled: !screen.login.busy
                        highlighted: true
                        palette.dark: "#1a73e8"
                        text: "Mit Google fortfahren"
                        onClicked: screen.login.signInWithGoogle()
                    }
                    // The browser does not tell when its page is closed: the wait ends here.
                    Button {
                        Layout.fillWidth: true
                        visible: screen.login.waitsForBrowser
                        palette.button: screen.borderedWhite
                        palette.buttonText: "white"
                        text: "Abbrechen"
                        onClicked: screen.login.endBrowserWait()
                    }
                    Button {
                        Layout.fillWidth: true
                        visible: screen.login.showsPasskey
                        enabled: !screen.login.busy
                        palette.button: screen.borderedWhite
                        palette.buttonText: "white"
                        text: "Mit Passkey anmelden"
                        onClicked: screen.login.signInWithPasskey()
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: screen.login.showsMagicLink
                        spacing: 8
                        TextField {
                            Layout.fillWidth: true
                            placeholderText: "E-Mail für Magic Link"
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            text: screen.login.email
                            onTextEdited: screen.login.email = text
                        }
                        Button {
                            Layout.fillWidth: true
                            palette.button: screen.borderedWhite
                            palette.buttonText: "white"
                            text: "Magic Link senden"
                            onClicked: screen.login.sendMagicLink()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: screen.login.showsPassword
                        spacing: 10
                        TextField {
                            Layout.fillWidth: true
                            visible: screen.login.registering
                            placeholderText: "Anzeigename"
                            text: screen.login.displayName
                            onTextEdited: screen.login.displayName = text
                        }
                        TextField {
                            Layout.fillWidth: true
                            placeholderText: "E-Mail oder Demo-Benutzer"
                            inputMethodHints: Qt.ImhNoAutoUppercase
                            text: screen.login.email
                            onTextEdited: screen.login.email = text
                        }
                        // Return in a field starts nothing: only the buttons start an action.
                        TextField {
                            Layout.fillWidth: true
                            placeholderText: "Passwort"
                            echoMode: TextInput.Password
                            text: screen.login.password
                            onTextEdited: screen.login.password = text
                        }
                        Button {
                            Layout.alignment: Qt.AlignHCenter
                            highlighted: true
                            text: screen.login.primaryButtonText
                            onClicked: screen.login.submitPassword()
                        }
                        Button {
                            Layout.alignment: Qt.AlignHCenter
                            visible: screen.login.showsModeButton
                            flat: true
                            palette.windowText: AppColors.accentMint
                            font.pixelSize: Typography.caption
                            text: screen.login.modeButtonText
                            onClicked: screen.login.toggleMode()
                        }
                    }
                    Button {
                        Layout.fillWidth: true
                        visible: screen.login.showsDemo
                        enabled: !screen.login.busy
                        palette.button: screen.borderedWhite
                        palette.buttonText: "white"
                        text: "Demo ohne Zugangsdaten starten"
                        onClicked: screen.login.startDemo()
                    }
                    Button {
                        Layout.alignment: Qt.AlignHCenter
                        flat: true
                        palette.windowText: Qt.rgba(1, 1, 1, 0.8)
                        text: "Server erneut prüfen"
                        onClicked: screen.login.checkServerAgain()
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: screen.login.status
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.pixelSize: Typography.caption
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: healthCard.implicitHeight + 40
                radius: 24
                // A card of the theme, as the texts of the section in it are: dark in the dark theme.
                color: Qt.rgba(AppColors.cardSurface.r, AppColors.cardSurface.g, AppColors.cardSurface.b, 0.94)

                ColumnLayout {
                    id: healthCard
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10
                    Label {
                        Layout.fillWidth: true
                        text: "HealthKit kann bereits vor der Microsoft-Anmeldung lokal freigegeben werden."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppColors.secondaryText
                        font.pixelSize: Typography.caption
                    }
                    HealthKitAuthorizationContent {
                        Layout.fillWidth: true
                        model: AppEnvironment.shell.loginHealthKit
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Microsoft und Apple werden über Apples sichere Systemoberflächen autorisiert. Lokale Passwörter speichert der Server ausschließlich als adaptiven Hash."
                color: Qt.rgba(1, 1, 1, 0.65)
                font.pixelSize: Typography.caption
            }
        }
    }
}
