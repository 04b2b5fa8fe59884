import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// The plain header of a list section.
Label {
    topPadding: 8
    font.pixelSize: Typography.footnote
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    color: AppColors.secondaryText
    textFormat: Text.PlainText
}
