pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Dashboard

// The detail of one metric: what it means, medians, charge, window, chart and single values.
Page {
    id: screen

    required property MetricDetailViewModel model
    signal closeRequested

    implicitWidth: 390
    padding: 0
    implicitHeight: content.implicitHeight + 90
    title: model.title
    background: Rectangle {
        color: DashboardStyle.groupedBackground
        radius: 12
        // Presses on the sheet's empty places end here rather than behind it.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }

    header: ToolBar {
        background: Rectangle { color: "transparent" }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "closeButton"
                text: "Schließen"
                onClicked: screen.closeRequested()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.model.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
            Item { Layout.preferredWidth: 80 }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // The column's offset counts as well: as much room below the last card as above the first.
        contentHeight: content.implicitHeight + 2 * content.y

        Column {
            id: content
            x: 16
            y: 8
            width: scroll.availableWidth - 32
            spacing: 16

            HealthCard {
                width: content.width
                title: "Was bedeutet dieser Wert?"
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: screen.model.explanation
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.subheadline
                    color: AppColors.secondaryText
                }
            }

            HealthCard {
                visible: screen.model.showsMedians
                width: content.width
                title: "Medianwerte im Zeitraum"
                Repeater {
                    model: screen.model.medians
                    delegate: Item {
                        id: medianRow
                        required property string label
                        required property string valueText
                        width: content.width - 32
                        height: medianLabel.implicitHeight + 4
                        Label {
                            id: medianLabel
                            text: medianRow.label
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.subheadline
                        }
                        Label {
                            anchors.right: parent.right
                            text: medianRow.valueText
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.subheadline
                            font.weight: Font.DemiBold
                            color: screen.model.valueColor
                        }
                    }
                }
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: screen.model.medianNote
                    font.pixelSize: Typography.caption2
                    color: AppColors.secondaryText
                }
            }

            HealthCard {
                visible: screen.model.showsCharge
                width: content.width
                title: "Aktueller Füllstand"
                Row {
                    spacing: 12
                    BatteryLevelView {
                        anchors.verticalCenter: parent.verticalCenter
                        level: screen.model.chargeLevel
                    }
                    Label {
                        text: screen.model.chargeText
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.bold: true
                    }
                }
            }

            HealthCard {
                width: content.width
                title: "Zeitraum"
                DateField {
                    objectName: "fromField"
                    width: parent.width
                    label: "Von"
                    text: screen.model.fromText
                    error: screen.model.fromError
                    onTyped: (text) => screen.model.typeFromText(text)
                    onEdited: (text) => screen.model.fromText = text
                }
                DateField {
                    objectName: "toField"
                    width: parent.width
                    label: "Bis"
                    text: screen.model.toText
                    error: screen.model.toError
                    onTyped: (text) => screen.model.typeToText(text)
                    onEdited: (text) => screen.model.toText = text
                }
                Button {
                    objectName: "loadButton"
                    text: "Zeitverlauf anzeigen"
                    highlighted: true
                    enabled: screen.model.canLoad
                    onClicked: screen.model.load()
                }
            }

            Row {
                visible: screen.model.loading && !screen.model.chartState.replacesChart
                spacing: 8
                BusyIndicator { running: screen.model.loading; width: 24; height: 24 }
                Label { text: "Messwerte werden geladen …"; anchors.verticalCenter: parent.verticalCenter }
            }

            InteractiveMetricDetailChart {
                visible: !screen.model.chartState.replacesChart
                width: content.width
                chart: screen.model.chart
            }
            ChartLoadNotice {
                width: content.width
                loadState: screen.model.chartState
            }

            Label {
                width: content.width
                visible: text.length > 0
                wrapMode: Text.Wrap
                text: screen.model.countsLine
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }

            HealthCard {
                visible: screen.model.showsRecentValues
                width: content.width
                title: "Einzelwerte"
                Repeater {
                    model: screen.model.recentRows
                    delegate: Column {
                        id: valueRow
                        required property string dateText
                        required property string source
                        required property string valueText
                        required property real level
                        required property bool divider
                        width: content.width - 32
                        spacing: 6
                        Item {
                            width: valueRow.width
                            height: when.implicitHeight
                            Column {
                                id: when
                                spacing: 3
                                Label {
                                    text: valueRow.dateText
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.caption
                                }
                                Label {
                                    text: valueRow.source
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.caption2
                                    color: AppColors.secondaryText
                                }
                            }
                            Row {
                                anchors.right: parent.right
                                spacing: 8
                                BatteryLevelView {
                                    visible: screen.model.showsBatteryInRows
                                    compact: true
                                    level: valueRow.level
                                }
                                Label {
                                    text: valueRow.valueText
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.subheadline
                                    font.weight: Font.DemiBold
                                }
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
        }
    }
}
