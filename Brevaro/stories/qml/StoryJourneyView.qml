pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Stories

// One journey on a page of its own, with its diary and team open.
Flickable {
    id: root

    required property StoryAdventuresViewModel model

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        Repeater {
            model: root.model.opened
            delegate: StoryJourneyCard {
                width: column.width
                page: root.model
                diaryOpen: true
                teamOpen: true
            }
        }
    }
}
