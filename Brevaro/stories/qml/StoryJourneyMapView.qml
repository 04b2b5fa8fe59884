pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Stories

// The opened journey's map at full width with its distances.
Column {
    id: root

    required property StoryAdventuresViewModel model

    spacing: 12

    Repeater {
        model: root.model.opened
        delegate: Column {
            id: opened
            required property string title
            required property var map
            required property string distanceLine
            width: root.width
            spacing: 8
            Label {
                text: opened.title
                font.pixelSize: 22
                font.weight: Font.Bold
                textFormat: Text.PlainText
            }
            StoryMapView {
                width: opened.width
                map: opened.map
            }
            Label {
                width: opened.width
                text: opened.distanceLine
                font.pixelSize: Typography.headline
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }
}
