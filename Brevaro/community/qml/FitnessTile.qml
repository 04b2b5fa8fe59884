import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// One of the two value tiles below the score card.
Rectangle {
    id: tile

    property string symbol
    property string value
    property string name
    property string caption
    property color tint

    implicitHeight: column.implicitHeight + 28
    radius: 18
    color: AppColors.cardSurface
    border.color: AppColors.cardOutline

    Column {
        id: column
        x: 14
        y: 14
        width: tile.width - 28
        spacing: 4
        Row {
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: Symbols.glyph(tile.symbol)
                color: tile.tint
                font.pixelSize: 22
            }
            Label {
                text: tile.value
                font.pixelSize: 28
                font.bold: true
                color: tile.tint
            }
        }
        Label {
            text: tile.name
            font.pixelSize: Typography.caption
            font.weight: Font.DemiBold
            color: AppColors.primaryText
        }
        Label {
            width: parent.width
            text: tile.caption
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.caption2
            color: AppColors.secondaryText
        }
    }
}
