pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Nutrition

// "Ernährung": calorie trend, today's balance against the targets, today's micronutrients and
// the latest foods; "Mahlzeit" opens the entry sheet over the screen.
Page {
    id: screen

    required property NutritionViewModel model

    implicitWidth: 390
    implicitHeight: content.implicitHeight + 32
    padding: 0
    title: "Ernährung"
    background: Rectangle { color: AppColors.pageBackground }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: content
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 16

            RowLayout {
                width: content.width
                Label {
                    Layout.fillWidth: true
                    text: "Ernährung"
                    textFormat: Text.PlainText
                    font.pixelSize: 30
                    font.bold: true
                    color: AppColors.primaryText
                }
                Button {
                    objectName: "addMeal"
                    text: "Mahlzeit"
                    flat: true
                    Accessible.name: "Mahlzeit erfassen"
                    contentItem: SymbolLine {
                        symbol: "plus"
                        pixelSize: Typography.subheadline
                        text: "Mahlzeit"
                        color: AppColors.accentGreen
                    }
                    onClicked: screen.model.openEntry()
                }
            }

            HealthCard {
                width: content.width
                title: "Kalorienverlauf"
                ChartEmptyNotice {
                    width: parent.width
                    height: 190
                    visible: !screen.model.hasDays
                    symbol: Symbols.glyph("chart.bar")
                    title: "Noch keine Tagesdaten"
                    description: "Erfasse eine Mahlzeit, um den Verlauf zu sehen."
                }
                NutritionTrendChart {
                    width: parent.width
                    visible: screen.model.hasDays
                    chart: screen.model.trend
                }
            }

            HealthCard {
                width: content.width
                title: "Tagesbilanz"
                Repeater {
                    model: screen.model.macros
                    delegate: Column {
                        id: macro
                        required property string title
                        required property string valueText
                        required property bool hasTarget
                        required property double progress
                        required property string color
                        width: content.width - 32
                        spacing: 6
                        RowLayout {
                            width: parent.width
                            Label {
                                Layout.fillWidth: true
                                text: macro.title
                                textFormat: Text.PlainText
                                color: AppColors.primaryText
                                font.pixelSize: Typography.body
                            }
                            Label {
                                text: macro.valueText
                                textFormat: Text.PlainText
                                color: AppColors.primaryText
                                font.pixelSize: Typography.subheadline
                                font.weight: Font.DemiBold
                            }
                        }
                        ProgressBar {
                            width: parent.width
                            visible: macro.hasTarget
                            from: 0
                            to: 1
                            value: macro.progress
                            Accessible.name: macro.title
                            contentItem: Item {
                                implicitHeight: 6
                                Rectangle {
                                    width: parent.width
                                    height: parent.height
                                    radius: 3
                                    color: AppColors.gridLine
                                }
                                Rectangle {
                                    width: parent.width * Math.min(macro.progress, 1)
                                    height: parent.height
                                    radius: 3
                                    color: macro.color
                                }
                            }
                            background: Item {}
                        }
                        Label {
                            visible: !macro.hasTarget
                            text: "Kein Ziel im Profil gesetzt"
                            textFormat: Text.PlainText
                            color: AppColors.secondaryText
                            font.pixelSize: Typography.caption2
                        }
                    }
                }
                RowLayout {
                    width: parent.width
                    SymbolLine {
                        Layout.fillWidth: true
                        symbol: "leaf.fill"
                        pixelSize: Typography.body
                        text: "Ballaststoffe"
                        color: AppColors.primaryText
                    }
                    Label {
                        text: screen.model.fiberText
                        textFormat: Text.PlainText
                        color: AppColors.primaryText
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    objectName: "targetSources"
                    text: "Berechnung der Tagesziele & Quellen"
                    textFormat: Text.PlainText
                    color: AppColors.accentGreen
                    font.pixelSize: Typography.footnote
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Link
                    TapHandler {
                        onTapped: screen.model.openSources()
                    }
                }
            }

            HealthCard {
                width: content.width
                title: "Mikronährstoffe"
                Label {
                    width: parent.width
                    visible: !screen.model.hasMicronutrients
                    text: "Noch keine Mikronährstoffe für heute erfasst."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.subheadline
                }
                MicronutrientChart {
                    width: parent.width
                    height: screen.model.micronutrientChartHeight
                    visible: screen.model.hasMicronutrients
                    bars: screen.model.micronutrients
                }
                CaptionText {
                    width: parent.width
                    text: "Die App erkennt ohne Laborwerte keinen Mangel und empfiehlt keine Supplement-Dosis."
                }
            }

            HealthCard {
                width: content.width
                title: "Letzte Einträge"
                ChartEmptyNotice {
                    width: parent.width
                    height: 190
                    visible: !screen.model.hasEntries
                    symbol: Symbols.glyph("fork.knife")
                    title: "Noch keine Lebensmittel"
                    description: "Erfasse deine erste Mahlzeit über +."
                }
                Repeater {
                    model: screen.model.entries
                    delegate: Column {
                        id: entry
                        required property string foodName
                        required property string caption
                        required property string caloriesText
                        required property string proteinText
                        required property bool showsDivider
                        width: content.width - 32
                        spacing: 8
                        RowLayout {
                            width: parent.width
                            spacing: 8
                            Column {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 3
                                Label {
                                    width: parent.width
                                    text: entry.foodName
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: AppColors.primaryText
                                    font.pixelSize: Typography.subheadline
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    width: parent.width
                                    text: entry.caption
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: AppColors.secondaryText
                                    font.pixelSize: Typography.caption
                                }
                            }
                            Column {
                                Layout.alignment: Qt.AlignTop
                                Label {
                                    anchors.right: parent.right
                                    text: entry.caloriesText
                                    textFormat: Text.PlainText
                                    color: AppColors.primaryText
                                    font.pixelSize: Typography.subheadline
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    anchors.right: parent.right
                                    text: entry.proteinText
                                    textFormat: Text.PlainText
                                    color: AppColors.secondaryText
                                    font.pixelSize: Typography.caption
                                }
                            }
                        }
                        Rectangle {
                            visible: entry.showsDivider
                            width: parent.width
                            height: 1
                            color: AppColors.gridLine
                        }
                    }
                }
            }
        }
    }

    // A repeater of one instead of a loader (Qt 6.4's loader refuses bound components).
    Repeater {
        model: screen.model.entrySheet !== null ? [screen.model.entrySheet] : []
        delegate: NutritionEntrySheet {
            required property NutritionEntrySheetModel modelData
            width: screen.width
            height: screen.height
            z: 10
            sheet: modelData
        }
    }
}
