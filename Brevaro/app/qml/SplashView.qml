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

    // Without an Accessible of its own the mark is no element for a screen reader.
    LaunchLogo {
        id: logo

        anchors.centerIn: parent
        // The mark and the words below it sit centred together.
        anchors.verticalCenterOffset: -46
        width: 190
        height: 190
    }
    // The words follow the mark a frame later: the first frame waits for no font, nor for the
    // look-up of the accessibility plugins that an element's first Accessible starts.
    Loader {
        objectName: "splashWords"
        anchors.top: logo.bottom
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        active: splash.model.drawn
        sourceComponent: Column {
            spacing: 18
            Accessible.role: Accessible.StaticText
            Accessible.name: AppEnvironment.shell.splash.accessibleName

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppEnvironment.shell.splash.productName
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 30
                font.bold: true
                Accessible.ignored: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppEnvironment.shell.splash.tagline
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.68)
                font.pixelSize: Typography.subheadline
                font.weight: Font.Medium
                Accessible.ignored: true
            }
        }
    }
}
