import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One tile of the overview grid: symbol and source, value, label and the seven-day line.
HealthCard {
    id: tile

    // One entry of DashboardViewModel.tiles.
    required property var tileData
    signal activated

    Accessible.role: Accessible.Button
    Accessible.name: tile.tileData.label
    Accessible.description: tile.tileData.hint

    Item {
        width: parent.width
        height: Math.max(icon.implicitHeight, source.implicitHeight)
        SymbolText {
            id: icon
            name: tile.tileData.symbol
            color: tile.tileData.color
        }
        Label {
            id: source
            anchors.right: parent.right
            width: parent.width - icon.width - 8
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: tile.tileData.source
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption2
            color: AppColors.secondaryText
        }
    }
    Row {
        spacing: 9
        BatteryLevelView {
            id: tileBattery
            visible: tile.tileData.showsBattery
            anchors.verticalCenter: parent.verticalCenter
            level: tile.tileData.batteryLevel
            compact: true
        }
        Label {
            width: tile.width - 32 - (tileBattery.visible ? tileBattery.width + 9 : 0)
            text: tile.tileData.valueText
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 15
            color: tile.tileData.color
        }
    }
    Label {
        width: parent.width
        text: tile.tileData.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Typography.caption
        color: AppColors.secondaryText
    }
    MiniMetricChart {
        width: parent.width
        line: tile.tileData.sparkline
    }

    TapHandler {
        onTapped: tile.activated()
    }
}
