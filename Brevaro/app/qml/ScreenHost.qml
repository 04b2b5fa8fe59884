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

    Loader {
        anchors.fill: parent
        Component.onCompleted: setSource(ScreenCatalog.source(host.screenId), ScreenCatalog.initialProperties(host.screenId, host))
    }
}
