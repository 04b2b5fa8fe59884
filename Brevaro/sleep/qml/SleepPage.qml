pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Sleep

// The sleep page: one scrolling column of cards.
Flickable {
    id: root

    required property SleepPageModel page

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {}
    // Pulling the column down past its top loads the page again.
    onDragEnded: {
        if (contentY < -72)
            root.page.refresh()
    }

    Rectangle {
        parent: root
        anchors.fill: parent
        z: -1
        color: "#f2f2f7"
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
                value: root.page.durationTile
                name: "Schlafdauer"
            }
            SleepTile {
                Layout.fillWidth: true
                symbol: "heart.text.square.fill"
                value: root.page.scoreTile
                name: "Schlafgesundheit"
            }
        }

        HealthCard {
            width: parent.width
            title: "Schlafüberwachung"
            SleepMonitoringControls {
                width: parent.width
                controls: root.page.controls
            }
        }

        SleepEarlyWarningCard {
            width: parent.width
            page: root.page
        }

        HealthCard {
            width: parent.width
            title: "Experimenteller Frühwarntrend · 30 Tage"
            SleepTrendChart {
                width: parent.width
                chart: root.page.warningTrend
            }
        }

        HealthCard {
            width: parent.width
            title: "Akustische Signale pro Nacht"
            SleepAudioNightChart {
                width: parent.width
                chart: root.page.acousticChart
            }
            CaptionText {
                width: parent.width
                text: "Gezählt werden erkannte Schlafgeräusche aus der aktivierten Mikrofonüberwachung. Atempause-Kandidaten sind akustische Muster, keine gemessenen Atemstillstände."
            }
        }

        HealthCard {
            width: parent.width
            visible: root.page.showRecordings
            title: "Meine Schlafgeräusch-Zeitleiste"
            SleepRecordings {
                width: parent.width
                page: root.page
            }
        }

        Repeater {
            model: root.page.charts
            delegate: SleepChartCard {
                width: column.width
            }
        }

        HealthCard {
            width: parent.width
            visible: root.page.hasNight
            title: "Schlaf · letzte erfasste Nacht"
            SleepNightGraphs {
                width: parent.width
                page: root.page
            }
        }

        Repeater {
            model: root.page.lowerCharts
            delegate: SleepChartCard {
                width: column.width
            }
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
