import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A secondary note in caption size.
Label {
    font.pixelSize: Typography.caption
    color: AppColors.secondaryText
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
}
