pragma ComponentBehavior: Bound

import QtQuick
import Brevaro.Ui
import Brevaro.Dashboard

// The metric detail over the screen that opened it, while its model is set. Only its close
// control and Esc close it: a click anywhere on the sheet (the chart selects) or on the dimmed
// screen behind it changes nothing else.
Item {
    id: sheet

    property MetricDetailViewModel detail
    signal closeRequested

    anchors.fill: parent
    visible: detail !== null
    z: 10
    onVisibleChanged: if (visible) sheet.forceActiveFocus()
    Keys.onEscapePressed: sheet.closeRequested()

    SheetBackdrop {}
    // A repeater of one instead of a loader (Qt 6.4's loader refuses bound components). The
    // detail comes in through the repeater's data, so the view never sees it turn null.
    Repeater {
        model: sheet.detail !== null ? [sheet.detail] : []
        delegate: Item {
            id: holder
            required property MetricDetailViewModel modelData
            y: 24
            width: sheet.width
            height: sheet.height - 24
            MetricDetailView {
                objectName: "metricDetail"
                anchors.fill: parent
                model: holder.modelData
                onCloseRequested: sheet.closeRequested()
            }
        }
    }
}
