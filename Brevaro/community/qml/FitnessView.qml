pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The "Fitness" tab: the own score, the score's components, the leaderboards and the notes.
Page {
    id: screen

    required property FitnessViewModel model
    // Warnings' ink: the orange a shade darker on the light page, where it is hard to read.
    readonly property color warningInk: AppColors.dark ? AppColors.warningOrange : Qt.darker(AppColors.warningOrange, 1.45)

    implicitWidth: 390
    implicitHeight: 844
    padding: 0
    title: screen.model.title
    background: Rectangle { color: AppColors.pageBackground }
    // Every return to the tab takes the feature's selection.
    onVisibleChanged: if (visible) screen.model.syncSelection()

    Flickable {
        id: scroll
        objectName: "fitnessScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: loading
            visible: !screen.model.loaded
            y: 80
            width: scroll.width
            spacing: 8
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: loading.visible
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Fitnessdaten werden berechnet …"
                color: AppColors.secondaryText
            }
        }

        Column {
            id: content
            visible: screen.model.loaded
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 16

            Item {
                width: content.width
                height: scope.implicitHeight
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    id: scope
                    objectName: "scopePicker"
                    width: parent.width - refreshButton.width - 8
                    Accessible.name: "Ranglistenbereich"
                    model: screen.model.scopeOptions
                    textRole: "label"
                    currentIndex: screen.model.scopeIndex
                    onActivated: (index) => screen.model.chooseScope(index)
                }
                ToolButton {
                    id: refreshButton
                    anchors.right: parent.right
                    enabled: !screen.model.busy
                    contentItem: SymbolIcon { glyph: Symbols.glyph("arrow.clockwise"); horizontalAlignment: Text.AlignHCenter }
                    Accessible.name: "Aktualisieren"
                    onClicked: screen.model.refresh()
                }
            }
            TabBar {
                objectName: "periodPicker"
                width: content.width
                Accessible.name: "Zeitraum"
                // Basic draws unselected tabs on Dark (the accent green) in BrightText.
                palette.dark: AppColors.pageBackground
                palette.brightText: AppColors.secondaryText
                currentIndex: screen.model.periodIndex
                Repeater {
                    model: screen.model.periodOptions
                    delegate: TabButton {
                        id: period
                        required property int index
                        required property string label
                        text: period.label
                        onClicked: screen.model.choosePeriod(period.index)
                    }
                }
            }

            FitnessScoreCard {
                width: content.width
                model: screen.model
            }
            Row {
                width: content.width
                spacing: 12
                FitnessTile {
                    width: (content.width - 12) / 2
                    symbol: "hourglass"
                    value: screen.model.fitnessAge
                    name: "Fitnessalter"
                    caption: screen.model.fitnessAgeCaption
                    tint: AppColors.accentGreen
                }
                FitnessTile {
                    width: (content.width - 12) / 2
                    symbol: "lungs.fill"
                    value: screen.model.vo2max
                    name: "VO₂max"
                    caption: screen.model.vo2maxCaption
                    tint: screen.model.vo2maxColor
                }
            }
            SymbolLine {
                visible: screen.model.statusNotice.length > 0
                x: 4
                width: content.width - 8
                symbol: "info.circle.fill"
                text: screen.model.statusNotice
                color: screen.warningInk
            }

            HealthCard {
                width: content.width
                title: "Score-Bausteine"
                Repeater {
                    model: screen.model.components
                    delegate: Column {
                        id: part
                        required property string label
                        required property string scoreText
                        required property double barValue
                        required property bool available
                        required property string weightText
                        required property bool last
                        width: content.width - 32
                        spacing: 6
                        Item {
                            width: part.width
                            height: partLabel.implicitHeight
                            Label {
                                id: partLabel
                                text: part.label
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                color: AppColors.primaryText
                            }
                            CaptionText {
                                anchors.right: parent.right
                                text: part.scoreText
                            }
                        }
                        ProgressLine {
                            width: part.width
                            value: part.barValue / 100
                            tint: part.available ? AppColors.accentGreen : "gray"
                        }
                        CaptionText { text: part.weightText }
                        Rectangle {
                            visible: !part.last
                            width: part.width
                            height: 1
                            color: AppColors.gridLine
                        }
                    }
                }
            }

            HealthCard {
                width: content.width
                title: "Fitness-Rangliste · eigener Score"
                Repeater {
                    model: screen.model.leaderboard
                    delegate: LeaderboardRow {
                        required property string detail
                        required property string score
                        width: content.width - 32
                        note: detail
                        amount: score
                    }
                }
            }

            Repeater {
                model: screen.model.boards
                delegate: LeaderboardCard {
                    id: board
                    width: content.width
                    entries: screen.model.boardEntries(board.key)
                }
            }

            HealthCard {
                width: content.width
                title: "Berechnung & Grenzen"
                CaptionText {
                    width: parent.width
                    text: screen.model.explanation
                }
                CaptionText {
                    width: parent.width
                    text: screen.model.disclaimer
                    color: screen.warningInk
                }
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        refreshing: screen.model.refreshing
        onRefreshRequested: screen.model.refresh()
    }
}
