import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// One screen of the catalog: its own component, or the placeholder until the feature lands. The
// screen is made when it first shows (a tab that is never opened costs nothing); above the root
// of a stack it gets a header with its title and a back control.
Page {
    id: host

    required property string screenId
    // The title of the screen below on the stack; empty at a stack's root.
    property string backTitle
    readonly property var entry: ScreenCatalog.screen(host.screenId)

    implicitWidth: 390
    implicitHeight: 844
    title: host.entry.title ?? ""
    background: Rectangle { color: AppColors.cardSurface }
    // False keeps the screen unmade (a tab that was never opened).
    property bool shown: true
    onShownChanged: host.loadOnce()
    Component.onCompleted: host.loadOnce()

    function loadOnce() {
        if (host.shown && screen.status === Loader.Null)
            screen.setSource(ScreenCatalog.source(host.screenId), ScreenCatalog.initialProperties(host.screenId, host))
    }

    // Each sheet of the screen leaves a mark here (SheetMark), shown while the sheet shows. Its bar
    // is then the only one: the screen's bars give way, and the sheet covers the whole screen.
    Item {
        id: sheetMarks
        objectName: "sheetMarks"
    }
    readonly property bool showsSheet: sheetMarks.visibleChildren.length > 0
    Binding {
        target: (screen.item as Page)?.header ?? null
        property: "visible"
        value: false
        when: host.showsSheet
    }

    // At a stack's root the bar carries the title alone.
    header: NavigationBar {
        objectName: "navigationBar"
        // Hidden while the screen shows a page with a bar of its own, or a sheet.
        visible: host.title !== "" && !(screen.item?.coversNavigationBar ?? false) && !host.showsSheet
        title: host.title
        backTitle: host.backTitle
        onBack: host.StackView.view.pop()
    }

    Loader {
        id: screen
        objectName: "screenContent"
        anchors.fill: parent
    }
}
