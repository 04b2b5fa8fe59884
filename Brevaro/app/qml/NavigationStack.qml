import QtQuick
import QtQuick.Controls
import Brevaro.App

// One tab's navigation stack: its root screen, with pushed screens above it. The mouse's back
// button, the header's back control, Esc and the desktop's back key (through the tab view, so that
// an open sheet keeps its own Esc) go back one screen; tapping the active tab goes back to the root.
StackView {
    id: stack

    required property string rootScreen
    // The root screen is made the first time its tab is selected.
    property bool selected: true
    readonly property MainTabModel tabs: AppEnvironment.shell.tabs

    objectName: "stack-" + stack.rootScreen
    implicitWidth: 390
    implicitHeight: 844
    initialItem: ScreenHost {
        screenId: stack.rootScreen
        shown: stack.selected
    }

    Component {
        id: screenHost
        ScreenHost {}
    }

    TapHandler {
        acceptedButtons: Qt.BackButton
        enabled: stack.depth > 1
        onTapped: stack.pop()
    }
    Connections {
        target: stack.tabs
        function onReturnToRoot(tag: string) {
            if (tag === stack.rootScreen)
                stack.pop(null)
        }
        function onBackRequested(tag: string) {
            if (tag === stack.rootScreen && stack.depth > 1)
                stack.pop()
        }
        function onPushRequested(tag: string, screenId: string) {
            if (tag === stack.rootScreen)
                stack.push(screenHost, { screenId: screenId, backTitle: (stack.currentItem as Page)?.title ?? "" })
        }
    }
}
