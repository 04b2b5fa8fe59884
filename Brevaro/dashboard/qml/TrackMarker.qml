import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A start or finish pin at a point of the map.
Item {
    id: marker

    property point position
    property color tint
    property string label
    // A round trip ends where it starts: the finish names itself above its pin.
    property bool labelAbove: false

    x: position.x
    y: position.y
    Accessible.name: label

    Rectangle {
        x: -9
        y: -9
        width: 18
        height: 18
        radius: 9
        color: marker.tint
        border.color: "white"
        border.width: 2
    }
    Label {
        x: -width / 2
        y: marker.labelAbove ? -11 - height : 11
        text: marker.label
        font.pixelSize: Typography.caption2
        font.bold: true
        color: marker.tint
    }
}
