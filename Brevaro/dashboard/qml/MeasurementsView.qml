pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One card per metric of the catalogue with its current value; a tap opens the detail.
Item {
    id: section

    required property MeasurementsViewModel model

    GridView {
        id: grid
        anchors.fill: parent
        anchors.margins: 16
        readonly property int columns: Math.max(1, Math.floor((width + 12) / (160 + 12)))
        cellWidth: width / columns
        cellHeight: 144
        clip: true
        objectName: "measurementsGrid"
        ScrollBar.vertical: ScrollBar {}
        model: section.model.cards
        delegate: Item {
            id: cell
            required property int index
            required property string symbol
            required property string label
            required property color color
            required property bool showsBattery
            required property real level
            required property string valueText
            required property string sourceLine
            width: grid.cellWidth
            height: grid.cellHeight

            Rectangle {
                anchors.fill: parent
                anchors.rightMargin: 12
                anchors.bottomMargin: 12
                radius: 16
                color: AppColors.cardSurface
                border.color: AppColors.cardOutline

                Column {
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8
                    SymbolText {
                        name: cell.symbol
                        color: cell.color
                    }
                    Label {
                        width: parent.width
                        elide: Text.ElideRight
                        text: cell.label
                        textFormat: Text.PlainText
                        // A long name ("Herzfrequenzvariabilität") is drawn smaller rather than losing its end.
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        font.pixelSize: Typography.caption
                        color: AppColors.secondaryText
                    }
                    Row {
                        id: valueRow
                        width: parent.width
                        spacing: 8
                        BatteryLevelView {
                            id: battery
                            visible: cell.showsBattery
                            anchors.verticalCenter: parent.verticalCenter
                            compact: true
                            level: cell.level
                        }
                        Label {
                            // A long unit ("13,5 Atemzüge/min") is drawn smaller rather than running past the card.
                            width: valueRow.width - (battery.visible ? battery.width + valueRow.spacing : 0)
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 11
                            text: cell.valueText
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.headline
                            font.weight: Font.DemiBold
                            color: cell.color
                        }
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: cell.sourceLine
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption2
                        color: AppColors.secondaryText
                    }
                }
                // An item, not a handler: a sheet over the grid takes the click first.
                MouseArea {
                    anchors.fill: parent
                    onClicked: section.model.openDetail(cell.index)
                }
            }
        }
    }

    PullToRefresh {
        flickable: grid
        refreshing: section.model.refreshing
        onRefreshRequested: section.model.refresh()
    }

    MetricDetailSheet {
        detail: section.model.detail
        onCloseRequested: section.model.closeDetail()
    }
}
