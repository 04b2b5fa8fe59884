import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One data source in the overview's synchronisation card.
Column {
    id: row

    // One entry of DashboardViewModel.syncRows.
    required property var rowData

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
                name: row.rowData.symbol
            }
        }
        Column {
            id: texts
            x: iconBox.width + 12
            width: row.width - x - pill.width - 12
            spacing: 3
            Label {
                width: parent.width
                text: row.rowData.name
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                color: AppColors.primaryText
            }
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: row.rowData.counts
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
            }
            Label {
                width: parent.width
                text: row.rowData.lastSync
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: AppColors.secondaryText
            }
            Row {
                visible: row.rowData.checkShown
                spacing: 4
                SymbolText {
                    name: row.rowData.checkSymbol
                    color: row.rowData.checkColor
                    font.pixelSize: Typography.caption
                }
                Label {
                    text: row.rowData.checkLabel
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption2
                    font.weight: Font.DemiBold
                    color: row.rowData.checkColor
                }
            }
            Label {
                visible: text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: row.rowData.checkDetail
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
            }
        }
        StatusPill {
            id: pill
            anchors.right: parent.right
            code: row.rowData.state
        }
    }
    Rectangle {
        visible: row.rowData.divider
        width: row.width
        height: 1
        color: AppColors.cardOutline
    }
}
