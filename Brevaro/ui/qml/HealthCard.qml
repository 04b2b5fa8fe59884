import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A card of a feature screen: an optional title over its content on a rounded surface with a
// hairline and a soft shadow. Children stack below the title and should fill its width.
Item {
    id: card

    property string title
    // Named apart from "content", the id screens give their column of cards: a card made by a
    // delegate finds its own properties before the screen's ids, so `width: content.width` there
    // read this list and the card kept its implicit width.
    default property alias cardContent: column.data

    implicitWidth: 340
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        x: -2
        y: 3
        width: card.width + 4
        height: card.height + 3
        radius: 22
        color: "#06000000"
    }
    Rectangle {
        y: 4
        width: card.width
        height: card.height
        radius: 20
        color: "#09000000"
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: AppColors.cardSurface
        border.color: AppColors.cardOutline
        border.width: 1
    }
    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Label {
            visible: card.title.length > 0
            width: column.width
            text: card.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.primaryText
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
        }
    }
}
