import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A button showing a symbol before its text, both in the tint.
Button {
    id: button

    property string symbol
    property color tint: AppColors.accentGreen

    flat: true
    contentItem: Row {
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: Symbols.glyph(button.symbol)
            color: button.enabled ? button.tint : AppColors.secondaryText
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.enabled ? button.tint : AppColors.secondaryText
            font.pixelSize: Typography.body
        }
    }
}
