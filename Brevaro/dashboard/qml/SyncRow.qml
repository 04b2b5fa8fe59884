import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One data source in the overview's synchronisation card.
Column {
    id: row

    // The roles of a synchronisation row (DashboardViewModel.syncRows).
    required property string symbol
    required property string name
    required property string counts
    required property string lastSync
    required property bool checkShown
    required property string checkLabel
    required property string checkSymbol
    required property color checkColor
    required property string checkDetail
    required property string statusCode
    required property bool divider

    spacing: 10

    Item {
        width: row.width
        height: Math.max(texts.implicitHeight, 34)

        Rectangle {
            id: iconBox
            width: 34
            height: 34
            radius: 10
            color: DashboardStyle.withAlpha(AppColors.accentGreen, 0.12)
            SymbolText {
                anchors.centerIn: parent
                name: row.symbol
            }
        }
        Column {
            id: texts
            x: iconBox.width + 12
            width: row.width - x
            spacing: 3
            // The name shares its line with the status pill and wraps before it; the lines below
            // take the whole width.
            Item {
                width: parent.width
                height: Math.max(nameLabel.implicitHeight, pill.height)
                Label {
                    id: nameLabel
                    width: parent.width - pill.width - 12
                    wrapMode: Text.Wrap
                    text: row.name
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                    color: AppColors.primaryText
                }
            }
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: row.counts
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
            }
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: row.lastSync
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }
            // The check wraps beside its symbol: the text on a device that does not sync is long.
            Row {
                visible: row.checkShown
                width: parent.width
                spacing: 4
                SymbolText {
                    id: checkSymbol
                    name: row.checkSymbol
                    color: row.checkColor
                    font.pixelSize: Typography.caption
                }
                Label {
                    width: parent.width - checkSymbol.width - parent.spacing
                    wrapMode: Text.Wrap
                    text: row.checkLabel
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption2
                    font.weight: Font.DemiBold
                    color: row.checkColor
                }
            }
            Label {
                visible: text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: row.checkDetail
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
            }
        }
        StatusPill {
            id: pill
            anchors.right: parent.right
            code: row.statusCode
        }
    }
    Rectangle {
        visible: row.divider
        width: row.width
        height: 1
        color: AppColors.cardOutline
    }
}
