import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// The personal Garmin Connect import: e-mail, password and an optional MFA code.
Item {
    id: sheet

    required property ConnectorsViewModel model

    visible: model.showGarminLogin
    z: 10

    SheetBackdrop {}
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: form.implicitHeight + 40
        radius: 16
        color: DashboardStyle.groupedBackground

        Column {
            id: form
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12

            // The sheet's own bar: the screen's bars give way while it shows.
            ToolBar {
                width: form.width
                background: null
                Item {
                    anchors.fill: parent
                    implicitHeight: cancel.implicitHeight
                    Button {
                        id: cancel
                        text: "Abbrechen"
                        flat: true
                        onClicked: sheet.model.cancelGarminLogin()
                    }
                    Label {
                        anchors.centerIn: parent
                        text: "Garmin verbinden"
                        font.pixelSize: Typography.headline
                        font.weight: Font.DemiBold
                    }
                    Button {
                        anchors.right: parent.right
                        text: "Verbinden"
                        flat: true
                        enabled: sheet.model.canSubmitGarmin
                        onClicked: sheet.model.submitGarminLogin()
                    }
                }
            }
            Label {
                text: "PERSÖNLICHER GARMIN CONNECT IMPORT"
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }
            Label {
                width: form.width
                wrapMode: Text.Wrap
                text: "Dein Passwort und MFA-Code werden nur für die Anmeldung verwendet und nicht gespeichert."
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }
            TextField {
                width: form.width
                placeholderText: "Garmin E-Mail"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: sheet.model.garminEmail
                onTextEdited: sheet.model.garminEmail = text
            }
            TextField {
                width: form.width
                placeholderText: "Passwort"
                echoMode: TextInput.Password
                text: sheet.model.garminPassword
                onTextEdited: sheet.model.garminPassword = text
            }
            TextField {
                width: form.width
                placeholderText: "MFA-Code (falls verlangt)"
                inputMethodHints: Qt.ImhDigitsOnly
                text: sheet.model.garminMFA
                onTextEdited: sheet.model.garminMFA = text
            }
        }
    }
}
