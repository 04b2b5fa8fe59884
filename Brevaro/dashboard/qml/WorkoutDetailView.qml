pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Dashboard

// One workout: assist modes, track, values and every source variable.
Page {
    id: screen

    required property WorkoutDetailViewModel model
    signal closeRequested

    implicitWidth: 390
    padding: 0
    implicitHeight: 844
    title: model.title
    background: Rectangle { color: DashboardStyle.groupedBackground }

    header: ToolBar {
        background: Rectangle { color: DashboardStyle.groupedBackground }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "‹ Workouts"
                onClicked: screen.closeRequested()
            }
            Label {
                Layout.fillWidth: true
                text: screen.model.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
        }
    }

    Column {
        visible: !screen.model.loaded
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: !screen.model.loaded }
        Label { text: screen.model.loadingText }
    }

    ScrollView {
        id: scroll
        visible: screen.model.loaded
        anchors.fill: parent
        contentWidth: availableWidth
        // The column's offset counts as well: as much room below the last card as above the first.
        contentHeight: content.implicitHeight + 2 * content.y

        Column {
            id: content
            x: 16
            y: 16
            width: scroll.availableWidth - 32
            spacing: 16

            HealthCard {
                visible: screen.model.showsBosch
                width: content.width
                title: "Bosch Unterstützungsmodi"
                Label {
                    visible: !screen.model.hasBoschModes
                    text: "Keine konfigurierten Modi gemeldet"
                    color: AppColors.secondaryText
                }
                Repeater {
                    model: screen.model.boschModes
                    delegate: Item {
                        id: mode
                        required property string name
                        required property string range
                        width: content.width - 32
                        height: modeName.implicitHeight
                        Label {
                            id: modeName
                            text: mode.name
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                        }
                        Label {
                            anchors.right: parent.right
                            text: mode.range
                            color: AppColors.secondaryText
                        }
                    }
                }
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Snapshot der aktuellen Radkonfiguration beim Abgleich. Die Bosch Smart System Activity Records API liefert nicht, welcher Modus während genau dieser Fahrt verwendet wurde."
                    font.pixelSize: Typography.caption
                    color: AppColors.secondaryText
                }
            }

            HealthCard {
                visible: screen.model.showsTrack
                width: content.width
                title: "GPS-Strecke"
                WorkoutMap {
                    objectName: "workoutMap"
                    width: parent.width
                    height: 320
                    radius: 14
                    track: screen.model.map
                }
                Row {
                    spacing: 7
                    Label { text: "Niedrig"; font.pixelSize: Typography.caption2; color: AppColors.secondaryText }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 120
                        height: 7
                        radius: 3.5
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#34c759" }
                            GradientStop { position: 0.5; color: "#ffcc00" }
                            GradientStop { position: 1; color: "#ff3b30" }
                        }
                    }
                    Label { text: "Hoch"; font.pixelSize: Typography.caption2; color: AppColors.secondaryText }
                    Label {
                        text: screen.model.modeTitle
                        font.pixelSize: Typography.caption2
                        font.weight: Font.DemiBold
                        color: AppColors.secondaryText
                    }
                }
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: screen.model.pointsLine
                    font.pixelSize: Typography.caption
                    color: AppColors.secondaryText
                }
            }

            HealthCard {
                width: content.width
                title: "Trainingswerte"
                Repeater {
                    model: screen.model.metricRows
                    delegate: Column {
                        id: valueRow
                        required property string title
                        required property string value
                        required property int mode
                        required property bool active
                        required property bool usable
                        required property string hint
                        required property bool divider
                        width: content.width - 32
                        spacing: 4
                        Rectangle {
                            width: valueRow.width
                            height: rowContent.implicitHeight + (valueRow.mode >= 0 ? 16 : 0)
                            radius: 9
                            color: valueRow.active ? DashboardStyle.withAlpha(AppColors.accentGreen, 0.12) : "transparent"
                            opacity: valueRow.mode >= 0 && !valueRow.usable ? 0.5 : 1
                            Item {
                                id: rowContent
                                x: valueRow.mode >= 0 ? 8 : 0
                                y: valueRow.mode >= 0 ? 8 : 0
                                width: parent.width - 2 * x
                                implicitHeight: Math.max(titles.implicitHeight, valueText.implicitHeight)
                                // The value keeps its line ("6,68 m/s" never breaks at the slash);
                                // the title wraps in the room left beside it.
                                Column {
                                    id: titles
                                    width: parent.width - valueText.width - 12
                                    spacing: 2
                                    Label {
                                        width: titles.width
                                        wrapMode: Text.Wrap
                                        text: valueRow.title
                                        font.pixelSize: Typography.subheadline
                                        color: AppColors.secondaryText
                                    }
                                    Label {
                                        width: titles.width
                                        wrapMode: Text.Wrap
                                        visible: text.length > 0
                                        text: valueRow.hint
                                        font.pixelSize: Typography.caption2
                                        color: AppColors.accentGreen
                                    }
                                }
                                Label {
                                    id: valueText
                                    anchors.right: parent.right
                                    width: Math.min(implicitWidth, parent.width * 0.6)
                                    horizontalAlignment: Text.AlignRight
                                    wrapMode: Text.Wrap
                                    text: valueRow.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.subheadline
                                }
                            }
                            TapHandler {
                                enabled: valueRow.usable
                                onTapped: screen.model.selectMode(valueRow.mode)
                            }
                        }
                        Rectangle {
                            visible: valueRow.divider
                            width: valueRow.width
                            height: 1
                            color: AppColors.cardOutline
                        }
                    }
                }
            }

            HealthCard {
                width: content.width
                title: "Alle Quellvariablen"
                Label {
                    visible: !screen.model.hasVariables
                    text: "Keine zusätzlichen Variablen"
                    color: AppColors.secondaryText
                }
                Repeater {
                    model: screen.model.variables
                    delegate: Column {
                        id: variable
                        required property string path
                        required property string value
                        width: content.width - 32
                        spacing: 4
                        Label {
                            width: variable.width
                            wrapMode: Text.WrapAnywhere
                            text: variable.path
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: Typography.caption
                            color: AppColors.accentGreen
                        }
                        TextEdit {
                            width: variable.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: Text.Wrap
                            text: variable.value
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.caption
                            color: AppColors.secondaryText
                        }
                    }
                }
            }
        }
    }
}
