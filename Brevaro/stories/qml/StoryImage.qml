import QtQuick
import Brevaro.Ui

// The picture of a media id, or its 10 : 7 placeholder with the map symbol until the file has
// arrived; nothing for an empty id. The file is decoded off the GUI thread at the drawn size.
Item {
    id: root

    // StoryImageRow
    required property var image
    // Higher pictures are scaled down to this height (0: no bound).
    property real maxHeight: 0

    visible: root.image.shown
    implicitWidth: 300
    implicitHeight: root.image.shown ? (root.maxHeight > 0 ? Math.min(root.width / root.image.aspect, root.maxHeight)
                                                            : root.width / root.image.aspect) : 0

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "#1f8e8e93"
        visible: picture.status !== Image.Ready
        SymbolIcon {
            anchors.centerIn: parent
            glyph: Symbols.glyph("map")
            color: AppColors.secondaryText
            font.pixelSize: 32
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        asynchronous: true
        source: root.image.source
        sourceSize.width: Math.ceil(root.width * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        visible: status === Image.Ready
    }
}
