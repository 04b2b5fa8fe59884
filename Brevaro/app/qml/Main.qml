import QtQuick
import Brevaro.App

// The one window: root view, splash above it, privacy shield above both. Only the splash is built
// before the first frame; the root view and the controls it uses load behind the splash.
Window {
    id: window

    readonly property AppShell shell: AppEnvironment.shell

    title: "Brevaro"
    width: 390
    height: 844
    visible: true
    onVisibilityChanged: window.shell.setWindowVisibility(window.visibility)
    Component.onCompleted: window.shell.setWindowVisibility(window.visibility)

    color: palette.window

    // Started once the splash is on screen; should the splash go first, the rest is built at once
    // (a Loader finishes synchronously when asynchronous turns false).
    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        focus: true
        active: window.shell.splash.drawn || !window.shell.splash.showsSplash
        asynchronous: window.shell.splash.showsSplash
        source: "qrc:/qt/qml/Brevaro/App/RootView.qml"
    }
    SplashView {
        objectName: "splash"
        anchors.fill: parent
        z: 10
        opacity: window.shell.splash.showsSplash ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
    }
    // Built when it is first needed; its icon would otherwise load the icon font before the
    // splash's first frame.
    Loader {
        anchors.fill: parent
        z: 100
        active: window.shell.showsPrivacyShield
        source: "qrc:/qt/qml/Brevaro/App/PrivacyShield.qml"
    }
    // The health store's access page, while it has a request open, on every screen.
    Loader {
        objectName: "healthPermission"
        anchors.fill: parent
        z: 50
        active: window.shell.showsHealthPermission
        source: "qrc:/qt/qml/Brevaro/App/HealthPermissionHost.qml"
    }
}
