pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes

// One stroke or fill drawn from path data in pieces, each its own shape: the software renderer's
// time grows much faster than a single path's length.
Item {
    id: pieces

    // The pieces of path data (a string list).
    required property var paths
    property color strokeColor: "transparent"
    property real strokeWidth: -1
    property color fillColor: "transparent"

    Repeater {
        model: pieces.paths.length
        delegate: Shape {
            id: piece
            required property int index
            width: pieces.width
            height: pieces.height

            ShapePath {
                strokeColor: pieces.strokeColor
                strokeWidth: pieces.strokeWidth
                fillColor: pieces.fillColor
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: pieces.paths[piece.index] }
            }
        }
    }
}
