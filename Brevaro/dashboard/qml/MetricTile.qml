import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One tile of the overview grid: symbol and source, value, label and the seven-day line.
HealthCard {
    id: tile

    // The roles of a tile row (DashboardViewModel.tiles).
    required property string key
    required property string symbol
    required property string source
    required property string valueText
    required property bool showsBattery
    required property real batteryLevel
    required property string label
    required property color color
    required property string hint
    required property MiniMetricChartModel line
    signal activated

    Accessible.role: Accessible.Button
    Accessible.name: tile.label
    Accessible.description: tile.hint

    Item {
        width: parent.width
        height: Math.max(icon.implicitHeight, source.implicitHeight)
        SymbolText {
            id: icon
            name: tile.symbol
            color: tile.color
        }
        Label {
            id: source
            anchors.right: parent.right
            width: parent.width - icon.width - 8
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: tile.source
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption2
            color: AppColors.secondaryText
        }
    }
    Row {
        spacing: 9
        BatteryLevelView {
            id: tileBattery
            visible: tile.showsBattery
            anchors.verticalCenter: parent.verticalCenter
            level: tile.batteryLevel
            compact: true
        }
        Label {
            width: tile.width - 32 - (tileBattery.visible ? tileBattery.width + 9 : 0)
            text: tile.valueText
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            // Small enough for the longest unit ("mL/kg/min") in a tile of a narrow phone.
            minimumPixelSize: 12
            color: tile.color
        }
    }
    Label {
        id: name
        width: parent.width
        // Room for two lines in every tile: a long compound ("Schlafapnoe-Frühwarnung") takes the
        // second at its hyphen; a word longer than the line ("Herzfrequenzvariabilität") is drawn
        // smaller rather than broken inside.
        height: 2 * nameLines.lineSpacing + 2
        text: tile.label
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        fontSizeMode: Text.Fit
        minimumPixelSize: 9
        font.pixelSize: Typography.caption
        color: AppColors.secondaryText
        FontMetrics {
            id: nameLines
            font: name.font
        }
    }
    MiniMetricChart {
        width: parent.width
        line: tile.line
    }

    // An item, not a handler: pointer handlers also see the clicks that the detail sheet over
    // the tiles takes.
    MouseArea {
        parent: tile
        anchors.fill: parent
        onClicked: tile.activated()
    }
}
