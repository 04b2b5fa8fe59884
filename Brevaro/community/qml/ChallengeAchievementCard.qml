pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The result of a finished challenge: emblem, place, winner, the first five of the ranking.
Column {
    id: card

    required property string achievementId
    required property string metric
    required property string symbol
    required property string title
    required property string resultLine
    required property bool winner
    required property string winnerLine
    required property bool hasRanking
    required property string earnedLine
    property var rankingModel

    spacing: 10
    topPadding: 6
    bottomPadding: 6

    Row {
        spacing: 12
        BadgeEmblem {
            width: 52
            height: 58
            metric: card.metric
            cadence: "challenge"
            symbol: card.symbol
            achieved: true
        }
        Column {
            width: card.width - 64
            spacing: 3
            Label {
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
                color: AppColors.primaryText
            }
            Label {
                text: card.resultLine
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                color: card.winner ? AppColors.accentGreen : AppColors.secondaryText
            }
            CaptionText {
                visible: card.winnerLine.length > 0
                text: card.winnerLine
            }
        }
    }

    Rectangle {
        visible: card.hasRanking
        width: card.width
        height: ranking.implicitHeight + 20
        radius: 12
        color: "#14808080"
        Column {
            id: ranking
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 5
            Repeater {
                model: card.rankingModel
                delegate: Item {
                    id: entry
                    required property string place
                    required property string alias
                    required property bool isCurrentUser
                    required property string value
                    width: ranking.width
                    height: aliasLabel.implicitHeight
                    Label {
                        width: 26
                        text: entry.place
                        font.pixelSize: Typography.caption
                        font.bold: true
                        color: AppColors.primaryText
                    }
                    Label {
                        id: aliasLabel
                        x: 26
                        width: parent.width - 26 - valueLabel.implicitWidth - 8
                        text: entry.alias
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Typography.caption
                        font.bold: entry.isCurrentUser
                        color: AppColors.primaryText
                    }
                    Label {
                        id: valueLabel
                        anchors.right: parent.right
                        text: entry.value
                        font.pixelSize: Typography.caption
                        color: AppColors.secondaryText
                    }
                }
            }
        }
    }

    Label {
        text: card.earnedLine
        font.pixelSize: Typography.caption2
        color: AppColors.secondaryText
        opacity: 0.7
    }
}
