pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// "Daten": measurements, routing and connectors behind one switch.
Page {
    id: screen

    required property DataViewModel model

    implicitWidth: 390
    padding: 0
    implicitHeight: 844
    title: "Daten"
    // An open metric sheet brings its own bar: the stack's bar gives way.
    readonly property bool coversNavigationBar: screen.model.measurements !== null && screen.model.measurements.detail !== null
    background: Rectangle { color: DashboardStyle.groupedBackground }

    header: TabBar {
        id: tabs
        currentIndex: screen.model.sectionIndex
        Accessible.name: "Datenbereich"
        // Basic draws unselected tabs on Dark (the accent green) in BrightText.
        palette.dark: AppColors.pageBackground
        palette.brightText: AppColors.secondaryText
        onCurrentIndexChanged: screen.model.sectionIndex = currentIndex
        Repeater {
            model: screen.model.sectionLabels
            delegate: TabButton {
                required property string modelData
                // "Mapping & Routing": a lone "&" would be read as a shortcut mark.
                text: modelData.replace(/&/g, "&&")
            }
        }
    }

    // A repeater of one instead of a loader: Qt 6.4's loader refuses bound components. The
    // section's view-model comes in through the repeater's data, so the view never sees it turn null.
    // Each section fills the room below the section switch: the page's available height counts the
    // switch as well, and a section that tall ran its end under the tab bar.
    Repeater {
        model: screen.model.measurements !== null ? [screen.model.measurements] : []
        delegate: Item {
            id: measurementsHolder
            required property MeasurementsViewModel modelData
            anchors.fill: parent
            MeasurementsView {
                anchors.fill: parent
                model: measurementsHolder.modelData
            }
        }
    }
    Repeater {
        model: screen.model.routing !== null ? [screen.model.routing] : []
        delegate: Item {
            id: routingHolder
            required property RoutingViewModel modelData
            anchors.fill: parent
            RoutingView {
                anchors.fill: parent
                routing: routingHolder.modelData
            }
        }
    }
    Repeater {
        model: screen.model.connectors !== null ? [screen.model.connectors] : []
        delegate: Item {
            id: connectorsHolder
            required property ConnectorsViewModel modelData
            anchors.fill: parent
            ConnectorsView {
                anchors.fill: parent
                model: connectorsHolder.modelData
            }
        }
    }
}
