pragma ComponentBehavior: Bound

import QtQuick
import Brevaro.Dashboard

// The metric detail over the screen that opened it, while its model is set.
Item {
    id: sheet

    property MetricDetailViewModel detail
    signal closeRequested

    anchors.fill: parent
    visible: detail !== null
    z: 10

    Rectangle {
        anchors.fill: parent
        color: "#66000000"
        TapHandler { onTapped: sheet.closeRequested() }
    }
    // A repeater of one instead of a loader: Qt 6.4's loader refuses bound components.
    Repeater {
        model: sheet.detail !== null ? 1 : 0
        delegate: MetricDetailView {
            y: 24
            width: sheet.width
            height: sheet.height - 24
            model: sheet.detail
            onCloseRequested: sheet.closeRequested()
        }
    }
}
