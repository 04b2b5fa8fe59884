import QtQuick
import Brevaro.Ui

// The product's mark: a pulse line in a ring, drawn at any size.
Item {
    id: logo

    implicitWidth: 190
    implicitHeight: 190
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppColors.accentGreen
    }
    Rectangle {
        anchors.centerIn: parent
        width: parent.width * 0.74
        height: width
        radius: width / 2
        color: AppColors.launchNavy
    }
    SymbolIcon {
        anchors.centerIn: parent
        glyph: Symbols.glyph("heart.text.square.fill")
        color: AppColors.accentMint
        font.pixelSize: logo.width * 0.42
    }
}
