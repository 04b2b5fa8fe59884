pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Dashboard

// "Daten": measurements, routing and connectors behind one switch.
Page {
    id: screen

    required property DataViewModel model

    implicitWidth: 390
    padding: 0
    implicitHeight: 844
    title: "Daten"
    background: Rectangle { color: DashboardStyle.groupedBackground }

    header: TabBar {
        id: tabs
        currentIndex: screen.model.sectionIndex
        Accessible.name: "Datenbereich"
        onCurrentIndexChanged: screen.model.sectionIndex = currentIndex
        TabButton { text: screen.model.sectionLabels[0] }
        TabButton { text: screen.model.sectionLabels[1] }
        TabButton { text: screen.model.sectionLabels[2] }
    }

    // A repeater of one instead of a loader: Qt 6.4's loader refuses bound components.
    Repeater {
        model: screen.model.measurements !== null ? 1 : 0
        delegate: MeasurementsView {
            width: screen.availableWidth
            height: screen.availableHeight
            model: screen.model.measurements
        }
    }
    Repeater {
        model: screen.model.routing !== null ? 1 : 0
        delegate: RoutingView {
            width: screen.availableWidth
            height: screen.availableHeight
            routing: screen.model.routing
        }
    }
    Repeater {
        model: screen.model.connectors !== null ? 1 : 0
        delegate: ConnectorsView {
            width: screen.availableWidth
            height: screen.availableHeight
            model: screen.model.connectors
        }
    }
}
