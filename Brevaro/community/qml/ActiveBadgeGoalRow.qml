import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// A badge still to be earned, with its progress.
Row {
    id: row

    required property string key
    required property string metric
    required property string cadence
    required property string symbol
    required property string title
    required property string cadenceLabel
    required property string detail
    required property double fraction
    required property string progressLine

    spacing: 13
    topPadding: 4
    bottomPadding: 4

    BadgeEmblem {
        width: 48
        height: 54
        metric: row.metric
        cadence: row.cadence
        symbol: row.symbol
        achieved: false
    }
    Column {
        width: row.width - 61
        spacing: 5
        Item {
            width: parent.width
            height: titleLabel.implicitHeight
            Label {
                id: titleLabel
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.subheadline
                font.bold: true
                color: AppColors.primaryText
                // Only the first line shares its width with the cadence label: a long word
                // ("Trainingsminuten") takes the next line whole instead of being broken inside.
                onLineLaidOut: line => {
                    if (line.number === 0)
                        line.width = titleLabel.width - cadence.implicitWidth - 8
                }
            }
            Label {
                id: cadence
                anchors.right: parent.right
                text: row.cadenceLabel
                font.pixelSize: Typography.caption2
                font.bold: true
                color: AppColors.secondaryText
            }
        }
        CaptionText {
            width: parent.width
            text: row.detail
        }
        ProgressLine {
            width: parent.width
            value: row.fraction
        }
        Label {
            text: row.progressLine
            font.pixelSize: Typography.caption2
            color: AppColors.secondaryText
        }
    }
}
