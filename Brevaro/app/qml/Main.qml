import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    title: "Brevaro"
    width: 390
    height: 844
    visible: true

    Label {
        anchors.centerIn: parent
        text: "Brevaro"
        font.pixelSize: 28
    }
}
