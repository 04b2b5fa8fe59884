import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// One screen of the catalog: its own component, or the placeholder until the feature lands.
Page {
    id: host

    required property string screenId
    readonly property var entry: ScreenCatalog.screen(host.screenId)

    implicitWidth: 390
    implicitHeight: 844
    title: host.entry.title ?? ""
    background: Rectangle { color: AppColors.cardSurface }

    // The screen and its view-model are made when the host is first shown (a tab in the
    // background costs nothing at start) and kept after.
    Loader {
        id: content
        anchors.fill: parent
        active: false
        onActiveChanged: setSource(ScreenCatalog.source(host.screenId), ScreenCatalog.initialProperties(host.screenId, host))
    }
    Binding {
        when: host.visible
        target: content
        property: "active"
        value: true
        restoreMode: Binding.RestoreNone
    }
}
