import QtQuick
import Brevaro.Stories

// The journey on its map picture: the story's paths, the route so far and the position, drawn
// over exactly the picture (or its placeholder).
StoryImage {
    id: root

    // StoryMapRow
    required property var map

    image: root.map.image
    Accessible.role: Accessible.Graphic
    Accessible.name: root.map.accessibleName

    StoryMapCanvas {
        anchors.fill: parent
        paths: root.map.paths
        trail: root.map.trail
        position: root.map.position
    }
}
