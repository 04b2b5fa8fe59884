pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// "Workouts": the list by source; a row opens the full workout.
Page {
    id: screen

    required property WorkoutsViewModel model

    implicitWidth: 390
    padding: 0
    implicitHeight: 844
    title: "Workouts"
    // An open workout brings its own bar with the way back to the list: the stack's bar gives way.
    readonly property bool coversNavigationBar: screen.model.detail !== null
    background: Rectangle { color: DashboardStyle.groupedBackground }

    Column {
            id: filter
            x: 16
            width: screen.availableWidth - 32
            spacing: 8
            topPadding: 16
            bottomPadding: 8
            Row {
                spacing: 8
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Quelle"
                }
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    width: 220
                    model: screen.model.sourceOptions
                    textRole: "label"
                    currentIndex: screen.model.sourceIndex
                    onActivated: (index) => screen.model.sourceIndex = index
                }
                ToolButton {
                    contentItem: SymbolText { name: "arrow.clockwise"; horizontalAlignment: Text.AlignHCenter }
                    Accessible.name: "Aktualisieren"
                    onClicked: screen.model.refresh()
                }
            }
            Label {
                text: screen.model.header
                font.pixelSize: Typography.footnote
                color: AppColors.secondaryText
            }
            Column {
                visible: screen.model.empty
                width: parent.width
                spacing: 6
                topPadding: 24
                SymbolText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "figure.run"
                    font.pixelSize: 36
                    color: AppColors.secondaryText
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Noch keine Workouts"
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Verbinde Garmin, Bosch eBike Flow, Withings oder Strava unter Daten > Dienste."
                    font.pixelSize: Typography.footnote
                    color: AppColors.secondaryText
                }
            }
    }

    ListView {
        id: list
        anchors.top: filter.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        leftMargin: 16
        rightMargin: 16
        ScrollBar.vertical: ScrollBar {}
        model: screen.model.rows
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string title
            required property string symbol
            required property string sourceLine
            required property string duration
            required property string distance
            required property string heartRate
            width: list.width - 32
            onClicked: screen.model.openWorkout(row.index)
            contentItem: Row {
                spacing: 12
                Rectangle {
                    width: 38
                    height: 38
                    radius: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: DashboardStyle.withAlpha(AppColors.accentGreen, 0.12)
                    SymbolText { anchors.centerIn: parent; name: row.symbol }
                }
                Column {
                    width: row.availableWidth - 50
                    spacing: 4
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: row.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.headline
                        font.weight: Font.DemiBold
                    }
                    Label {
                        text: row.sourceLine
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: AppColors.secondaryText
                    }
                    Row {
                        spacing: 10
                        IconText { symbol: "clock"; text: row.duration }
                        IconText { visible: row.distance.length > 0; symbol: "point.topleft.down.to.point.bottomright.curvepath"; text: row.distance }
                        IconText { visible: row.heartRate.length > 0; symbol: "heart.fill"; text: row.heartRate }
                    }
                }
            }
        }
    }

    PullToRefresh {
        flickable: list
        refreshing: screen.model.refreshing
        onRefreshRequested: screen.model.refresh()
    }

    // A repeater of one instead of a loader: Qt 6.4's loader refuses bound components.
    // The detail comes in through the repeater's data, so the view never sees it turn null.
    Repeater {
        model: screen.model.detail !== null ? [screen.model.detail] : []
        delegate: Item {
            id: holder
            required property WorkoutDetailViewModel modelData
            z: 10
            width: screen.width
            height: screen.height
            WorkoutDetailView {
                anchors.fill: parent
                model: holder.modelData
                onCloseRequested: screen.model.closeWorkout()
            }
        }
    }
}
