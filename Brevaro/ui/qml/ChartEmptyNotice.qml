import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// Shown in place of a chart without values: a symbol, a title and a description.
Item {
    id: notice

    property string symbol
    property string title
    property string description

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + description

    Column {
        anchors.centerIn: parent
        width: Math.min(notice.width - 32, 320)
        spacing: 6

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: notice.symbol
            color: AppColors.secondaryText
            font.pixelSize: 36
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: notice.title
            textFormat: Text.PlainText
            color: AppColors.primaryText
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: notice.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.subheadline
        }
    }
}
