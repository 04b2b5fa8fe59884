pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brevaro.Ui
import Brevaro.Dashboard

// The coloured track on a plain background. Drag pans, the wheel zooms (a touchpad pans), a
// tap or the pointer shows the nearest point; keys: arrows pan, + and − zoom, Home recentres.
Rectangle {
    id: map

    required property WorkoutMapModel track

    // A map's plain ground, dimmed in the dark theme like the rest of the screen.
    color: AppColors.dark ? "#1f2622" : "#e9eee9"
    clip: true
    focus: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "GPS-Strecke"
    Keys.onPressed: (event) => { event.accepted = map.track.key(event.key) }

    Binding {
        target: map.track
        property: "size"
        value: Qt.size(map.width, map.height)
    }

    Repeater {
        model: map.track.segments
        delegate: Shape {
            id: piece
            required property string path
            required property color color
            anchors.fill: parent
            ShapePath {
                strokeColor: piece.color
                strokeWidth: 5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: piece.path }
            }
        }
    }
    TrackMarker {
        position: map.track.start
        tint: "#007aff"
        label: "Start"
    }
    TrackMarker {
        position: map.track.finish
        tint: "#ff3b30"
        label: "Ziel"
        labelAbove: true
    }
    Rectangle {
        visible: map.track.hasSelection
        x: map.track.selectionPosition.x - width / 2
        y: map.track.selectionPosition.y - height / 2
        width: popup.implicitWidth + 16
        height: popup.implicitHeight + 16
        radius: 9
        color: AppColors.dark ? "#f41c1c1e" : "#f4f6f6f6"
        border.color: AppColors.dark ? "#55ffffff" : "#55000000"
        Accessible.name: "Trackpunkt"
        Column {
            id: popup
            x: 8
            y: 8
            spacing: 2
            Repeater {
                model: map.track.popupLines
                delegate: Label {
                    required property string modelData
                    required property int index
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption2
                    font.bold: index === 0
                    color: AppColors.primaryText
                }
            }
        }
    }

    TapHandler {
        onTapped: (eventPoint) => {
            map.forceActiveFocus()
            map.track.selectAt(eventPoint.position.x, eventPoint.position.y)
        }
    }
    DragHandler {
        id: drag
        target: null
        property point last
        onActiveChanged: last = centroid.position
        onCentroidChanged: {
            if (!active)
                return
            map.track.panBy(centroid.position.x - last.x, centroid.position.y - last.y)
            last = centroid.position
        }
    }
    PinchHandler {
        target: null
        property real lastScale: 1
        onActiveChanged: lastScale = 1
        onActiveScaleChanged: {
            map.track.zoomAt(activeScale / lastScale, centroid.position.x, centroid.position.y)
            lastScale = activeScale
        }
    }
    HoverHandler {
        onPointChanged: if (hovered) map.track.selectAt(point.position.x, point.position.y)
    }
    WheelHandler {
        target: null
        onWheel: (event) => map.track.wheel(event.angleDelta.y, event.pixelDelta.x, event.pixelDelta.y, event.x, event.y)
    }
}
