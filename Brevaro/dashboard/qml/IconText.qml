import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// A small symbol before a caption text.
Row {
    id: item

    property string symbol
    property string text

    spacing: 3
    SymbolText {
        name: item.symbol
        color: AppColors.secondaryText
        font.pixelSize: Typography.caption
    }
    Label {
        text: item.text
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption2
        color: AppColors.secondaryText
    }
}
