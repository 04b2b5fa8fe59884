pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A row of a leaderboard: the rank in its column, the name over an optional line in small type,
// the value at the trailing edge, and a divider below every row but the last. A name too long
// beside a long value wraps onto a second line rather than losing its end.
Column {
    id: row

    required property string rank
    required property string alias
    required property bool last
    // The small line under the name; empty: none.
    property string note
    property string amount
    // Between the name and its small line.
    property real lineSpacing: 3

    topPadding: 3
    bottomPadding: 3
    spacing: 3

    Item {
        width: row.width
        height: Math.max(names.implicitHeight, amountLabel.implicitHeight)
        Label {
            width: 34
            anchors.verticalCenter: parent.verticalCenter
            text: row.rank
            font.bold: true
            color: AppColors.accentGreen
        }
        Column {
            id: names
            x: 46
            width: parent.width - 46 - amountLabel.implicitWidth - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: row.lineSpacing
            Label {
                width: parent.width
                text: row.alias
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.weight: Font.DemiBold
                color: AppColors.primaryText
            }
            CaptionText {
                width: parent.width
                visible: row.note.length > 0
                text: row.note
            }
        }
        Label {
            id: amountLabel
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.amount
            font.bold: true
            color: AppColors.primaryText
        }
    }
    Rectangle {
        visible: !row.last
        width: row.width
        height: 1
        color: AppColors.gridLine
    }
}
