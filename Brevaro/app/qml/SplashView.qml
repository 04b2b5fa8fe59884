import QtQuick
import Brevaro.Ui
import Brevaro.App

// The product's mark while the app starts.
Rectangle {
    id: splash

    readonly property SplashController model: AppEnvironment.shell.splash

    implicitWidth: 390
    implicitHeight: 844
    color: AppColors.launchNavy

    Column {
        anchors.centerIn: parent
        spacing: 18
        Accessible.role: Accessible.StaticText
        Accessible.name: splash.model.accessibleName

        LaunchLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 190
            height: 190
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.model.productName
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 30
            font.bold: true
            Accessible.ignored: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.model.tagline
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.68)
            font.pixelSize: Typography.subheadline
            font.weight: Font.Medium
            Accessible.ignored: true
        }
    }
}
