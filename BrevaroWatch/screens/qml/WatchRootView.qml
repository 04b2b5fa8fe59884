pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Watch
import QtQuick.Controls

// The watch's one screen: status, training, daily targets and stories, paged vertically.
SwipeView {
    id: root

    required property WatchRootViewModel model

    implicitWidth: 208
    implicitHeight: 248
    orientation: Qt.Vertical
    clip: true

    WatchStatusPage { model: root.model }
    WatchTrainingPage { model: root.model }
    WatchTargetsPage { model: root.model }
    WatchStoriesView { model: root.model.stories }
}
