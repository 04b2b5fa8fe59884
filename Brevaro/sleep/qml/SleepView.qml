pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Sleep

// The sleep page: one scrolling column of cards.
Flickable {
    id: root

    required property SleepViewModel model

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {}
    // Pulling the column down past its top loads the page again.
    PullToRefresh {
        flickable: root
        onRefreshRequested: root.model.refresh()
    }

    Rectangle {
        parent: root
        anchors.fill: parent
        z: -1
        color: AppColors.pageBackground
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 12
            SleepTile {
                Layout.fillWidth: true
                symbol: "moon.stars.fill"
                value: root.model.durationTile
                name: "Schlafdauer"
            }
            SleepTile {
                Layout.fillWidth: true
                symbol: "heart.text.square.fill"
                value: root.model.scoreTile
                name: "Schlafgesundheit"
            }
        }

        HealthCard {
            width: parent.width
            title: "Schlafüberwachung"
            SleepMonitoringControls {
                width: parent.width
                controls: root.model.controls
            }
        }

        SleepEarlyWarningCard {
            width: parent.width
            page: root.model
        }

        HealthCard {
            width: parent.width
            title: "Experimenteller Frühwarntrend · 30 Tage"
            SleepWarningTrendChart {
                width: parent.width
                chart: root.model.warningTrend
            }
        }

        HealthCard {
            width: parent.width
            title: "Akustische Signale pro Nacht"
            SleepAudioNightChart {
                width: parent.width
                chart: root.model.acousticChart
            }
            CaptionText {
                width: parent.width
                text: "Gezählt werden erkannte Schlafgeräusche aus der aktivierten Mikrofonüberwachung. Atempause-Kandidaten sind akustische Muster, keine gemessenen Atemstillstände."
            }
        }

        HealthCard {
            width: parent.width
            visible: root.model.showRecordings
            title: "Meine Schlafgeräusch-Zeitleiste"
            SleepRecordings {
                width: parent.width
                page: root.model
            }
        }

        SleepChartCard {
            width: parent.width
            visible: root.model.showsPauseIndex
            title: "Atempause-Kandidaten · pro Überwachungsstunde"
            chart: root.model.pauseIndexChart
        }

        HealthCard {
            width: parent.width
            visible: root.model.showsIrregularity
            title: "Akustischer Atemstörungs-Trend · 30 Tage"
            SleepWarningTrendChart {
                width: parent.width
                chart: root.model.irregularityTrend
            }
        }

        SleepChartCard {
            width: parent.width
            visible: root.model.showsRespiration
            title: "Atemfrequenz im Schlaf · 30 Tage"
            chart: root.model.respirationChart
        }

        SleepChartCard {
            width: parent.width
            visible: root.model.showsOxygen
            title: "Sauerstoffsättigung · 30 Tage"
            chart: root.model.oxygenChart
            note: "Wearable-SpO₂ ist ein ergänzendes Signal. Einzelne oder lückenhafte Messungen ergeben keinen Sauerstoffentsättigungsindex."
        }

        HealthCard {
            width: parent.width
            visible: root.model.lastNight.hasNight
            title: "Schlaf · letzte erfasste Nacht"
            SleepNightGraphs {
                width: parent.width
                graphs: root.model.lastNight
            }
        }

        SleepChartCard {
            width: parent.width
            title: "Schlafdauer · 30 Tage"
            chart: root.model.durationChart
        }

        SleepChartCard {
            width: parent.width
            visible: root.model.showsScore
            title: "Schlafgesundheit · 30 Tage"
            chart: root.model.scoreChart
        }

        HealthCard {
            width: parent.width
            title: "Schlaf verbessern"
            SleepAdvice {
                width: parent.width
            }
        }
    }
}
