import QtQuick
import Brevaro.Ui
import Brevaro.App

// Covers the signed-in app while its window is not active; takes every input.
Rectangle {
    id: shield

    implicitWidth: 390
    implicitHeight: 844
    color: AppColors.launchNavy

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }
    Column {
        anchors.centerIn: parent
        spacing: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: AppEnvironment.shell.shieldName

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: AppEnvironment.shell.shieldGlyph
            color: "white"
            font.pixelSize: 44
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Brevaro"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 22
            font.bold: true
            Accessible.ignored: true
        }
    }
}
