pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// The "Übersicht" tab.
Page {
    id: screen

    required property DashboardViewModel model

    implicitWidth: 390
    padding: 0
    implicitHeight: content.implicitHeight + 32
    title: "Übersicht"
    // An open metric sheet brings its own bar: the stack's bar gives way.
    readonly property bool coversNavigationBar: screen.model.detail !== null
    background: Rectangle { color: DashboardStyle.groupedBackground }

    Flickable {
        id: scroll
        objectName: "overviewScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 16

            Item {
                width: content.width
                height: header.implicitHeight
                Column {
                    id: header
                    width: parent.width - refreshButton.width
                    spacing: 6
                    // Each line wraps in the room beside the refresh button rather than running under it.
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "PERSÖNLICHE GESUNDHEITSZENTRALE"
                        font.pixelSize: Typography.caption
                        font.bold: true
                        color: AppColors.accentGreen
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: screen.model.greeting
                        textFormat: Text.PlainText
                        font.pixelSize: 30
                        font.bold: true
                        color: AppColors.primaryText
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "Dein Körper, klar verbunden."
                        font.pixelSize: 20
                        color: AppColors.secondaryText
                    }
                }
                ToolButton {
                    id: refreshButton
                    anchors.right: parent.right
                    enabled: !screen.model.busy
                    contentItem: SymbolText { name: "arrow.clockwise"; horizontalAlignment: Text.AlignHCenter }
                    Accessible.name: "Aktualisieren"
                    onClicked: screen.model.refresh()
                }
            }

            RiskBanner {
                width: content.width
                banner: screen.model.riskBanner
            }

            HealthCard {
                visible: screen.model.healthKitError.length > 0
                width: content.width
                title: "Apple-Health-Verbindung"
                Row {
                    spacing: 6
                    SymbolText { name: "exclamationmark.triangle"; color: AppColors.warningOrange }
                    Label {
                        width: content.width - 60
                        wrapMode: Text.Wrap
                        text: screen.model.healthKitError
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.footnote
                        color: AppColors.warningOrange
                    }
                }
            }

            Flow {
                id: grid
                width: content.width
                spacing: 12
                readonly property int columns: Math.max(1, Math.floor((width + 12) / (150 + 12)))
                readonly property real cellWidth: Math.min(360, (width - (columns - 1) * 12) / columns)

                Repeater {
                    model: screen.model.tiles
                    delegate: MetricTile {
                        id: tile
                        width: grid.cellWidth
                        line: screen.model.sparkline(tile.key)
                        onActivated: screen.model.openDetail(tile.key)
                    }
                }
            }

            HealthCard {
                visible: screen.model.lastNight.hasNight
                width: content.width
                title: "Schlaf · letzte erfasste Nacht"
                SleepNightGraphs {
                    width: parent.width
                    graphs: screen.model.lastNight
                }
                Button {
                    objectName: "sleepSyncButton"
                    visible: screen.model.showsSleepSync
                    enabled: screen.model.sleepSyncEnabled
                    text: screen.model.sleepSyncText
                    onClicked: screen.model.syncSleep()
                }
            }

            HealthCard {
                width: content.width
                title: "Zeitverlauf"
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    objectName: "metricPicker"
                    width: parent.width
                    model: screen.model.metricOptions
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: screen.model.selectedMetricIndex
                    Accessible.name: "Messwert"
                    onActivated: screen.model.selectedMetric = currentValue
                }
                MetricLineChart {
                    visible: !screen.model.chartState.replacesChart
                    width: parent.width
                    chart: screen.model.chart
                }
                ChartLoadNotice {
                    width: parent.width
                    loadState: screen.model.chartState
                }
            }

            HealthCard {
                width: content.width
                title: "Synchronisierungen"
                Label {
                    objectName: "syncProgress"
                    width: content.width - 32
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    text: screen.model.syncProgress
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption
                    color: AppColors.secondaryText
                }
                Repeater {
                    model: screen.model.syncRows
                    delegate: SyncRow {
                        width: content.width - 32
                    }
                }
            }

            Button {
                visible: screen.model.demoSession
                text: "Demo-Daten neu erzeugen"
                onClicked: screen.model.regenerateDemoData()
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        refreshing: screen.model.refreshing
        onRefreshRequested: screen.model.refresh()
    }

    MetricDetailSheet {
        detail: screen.model.detail
        onCloseRequested: screen.model.closeDetail()
    }

    // The coach's confirmation sheet for the alert chosen in the banner.
    ModalSheet {
        sheet: screen.model.alertSheet
        component: screen.model.alertSheetComponent
        onCloseRequested: screen.model.closeAlertSheet()
    }
}
