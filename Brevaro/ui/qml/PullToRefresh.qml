import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// Pull-to-refresh for a Flickable: pulling its content down past the top by `threshold` and
// letting go emits `refreshRequested`; the indicator stays while `refreshing` is set. It places
// itself at the Flickable's top edge, above the content, wherever it is declared.
Item {
    id: pull

    required property Flickable flickable
    property bool refreshing: false
    property real threshold: 72
    readonly property real distance: Math.max(0, -pull.flickable.verticalOvershoot)
    readonly property bool armed: pull.distance >= pull.threshold
    signal refreshRequested

    parent: pull.flickable
    z: 5
    width: pull.flickable.width
    height: Math.max(pull.distance, pull.refreshing ? pull.band : 0)
    visible: pull.height > 0
    Accessible.role: Accessible.Indicator
    Accessible.name: pull.refreshing ? "Wird aktualisiert" : "Zum Aktualisieren ziehen"

    Binding {
        target: pull.flickable
        property: "boundsBehavior"
        value: Flickable.DragOverBounds
    }
    // While it runs, the indicator has a band of its own above the content instead of covering
    // the heading: the content moves down by the band and comes back when it ends.
    readonly property real band: 52
    Binding {
        target: pull.flickable
        property: "topMargin"
        value: pull.band
        when: pull.refreshing
        restoreMode: Binding.RestoreBindingOrValue
    }
    onRefreshingChanged: {
        if (pull.refreshing && pull.flickable.contentY <= pull.flickable.originY)
            pull.flickable.contentY = pull.flickable.originY - pull.band
        else if (!pull.refreshing)
            pull.flickable.returnToBounds()
    }
    Connections {
        target: pull.flickable
        function onDragEnded() {
            if (pull.armed && !pull.refreshing)
                pull.refreshRequested()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: 32
        height: 32
        running: pull.refreshing
    }
    Label {
        visible: !pull.refreshing
        anchors.centerIn: parent
        text: "↓"
        font.pixelSize: 22
        rotation: pull.armed ? 180 : 0
        opacity: Math.min(1, pull.distance / pull.threshold)
        color: AppColors.secondaryText
    }
}
