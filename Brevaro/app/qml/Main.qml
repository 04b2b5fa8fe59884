import QtQuick
import QtQuick.Controls
import Brevaro.App

// The one window: root view, splash above it, privacy shield above both.
ApplicationWindow {
    id: window

    readonly property AppShell shell: AppEnvironment.shell

    title: "Brevaro"
    width: 390
    height: 844
    visible: true
    onVisibilityChanged: window.shell.setWindowVisibility(window.visibility)
    Component.onCompleted: window.shell.setWindowVisibility(window.visibility)

    RootView {
        anchors.fill: parent
        focus: true
    }
    SplashView {
        anchors.fill: parent
        z: 10
        opacity: window.shell.splash.showsSplash ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
    }
    PrivacyShield {
        anchors.fill: parent
        z: 100
        visible: window.shell.showsPrivacyShield
    }
}
