pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Watch

// The watch program's window: the root screen, the update alert and the update instructions.
ApplicationWindow {
    id: window

    required property WatchAppViewModel app

    title: "Brevaro Watch"
    width: 208
    height: 248
    visible: true

    WatchRootView {
        anchors.fill: parent
        model: window.app.root
        Component.onCompleted: window.app.rootShown()
    }

    WatchUpdateAlert {
        app: window.app
    }

    WatchUpdateInstructions {
        app: window.app
    }
}
