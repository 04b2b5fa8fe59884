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
        ScrollBar.vertical: ScrollBar {}
        model: section.model.cards
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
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
                        name: cell.modelData.symbol
                        color: cell.modelData.color
                    }
                    Label {
                        width: parent.width
                        elide: Text.ElideRight
                        text: cell.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: AppColors.secondaryText
                    }
                    Row {
                        spacing: 8
                        BatteryLevelView {
                            visible: cell.modelData.showsBattery
                            anchors.verticalCenter: parent.verticalCenter
                            compact: true
                            level: cell.modelData.level
                        }
                        Label {
                            text: cell.modelData.valueText
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.headline
                            font.weight: Font.DemiBold
                            color: cell.modelData.color
                        }
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: cell.modelData.sourceLine
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption2
                        color: AppColors.secondaryText
                    }
                }
                TapHandler { onTapped: section.model.openDetail(cell.index) }
            }
        }
    }

    MetricDetailSheet {
        detail: section.model.detail
        onCloseRequested: section.model.closeDetail()
    }
}
