import QtQuick
import QtQuick.Controls

ApplicationWindow {
    title: "Brevaro Watch"
    width: 208
    height: 248
    visible: true

    Label {
        anchors.centerIn: parent
        text: "Brevaro"
        font.pixelSize: 18
    }
}
