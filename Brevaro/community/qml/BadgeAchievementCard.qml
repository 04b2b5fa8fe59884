import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// An earned badge as a tile of the collection.
Rectangle {
    id: tile

    required property string achievementId
    required property string metric
    required property string cadence
    required property string symbol
    required property string title
    required property string cadenceLabel
    required property string detail

    height: Math.max(166, content.implicitHeight) + 24
    radius: 16
    color: "#12808080"
    Accessible.role: Accessible.StaticText
    Accessible.name: tile.title + ", " + tile.cadenceLabel + ", " + tile.detail

    Column {
        id: content
        x: 12
        y: 12
        width: tile.width - 24
        spacing: 9
        BadgeEmblem {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76
            height: 84
            metric: tile.metric
            cadence: tile.cadence
            symbol: tile.symbol
            achieved: true
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            // A long word ("Trainingsminuten") gets smaller rather than wider than the tile.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            font.pixelSize: Typography.subheadline
            font.bold: true
            color: AppColors.primaryText
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.cadenceLabel
            font.pixelSize: Typography.caption2
            font.bold: true
            color: AppColors.accentGreen
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.detail
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Typography.caption2
            color: AppColors.secondaryText
        }
    }
}
