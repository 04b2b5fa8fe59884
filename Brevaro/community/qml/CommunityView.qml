pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The "Community" tab: friends, challenges, the achievement collection and the groups.
Page {
    id: screen

    required property CommunityViewModel model

    implicitWidth: 390
    implicitHeight: 844
    padding: 0
    title: screen.model.title
    // An open group brings its own bar with the way back: the stack's bar gives way.
    readonly property bool coversNavigationBar: screen.model.groupDetail !== null
    background: Rectangle { color: AppColors.pageBackground }

    Connections {
        target: screen.model
        function onDismissKeyboard() { scroll.forceActiveFocus() }
    }

    Flickable {
        id: scroll
        objectName: "communityScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 12

            SectionHeader { text: "Freunde" }
            FriendsSection {
                width: content.width
                model: screen.model
            }
            SectionHeader { text: "Challenges" }
            ChallengesSection {
                width: content.width
                model: screen.model
            }
            SectionHeader { text: "Erfolge" }
            AchievementsSection {
                width: content.width
                model: screen.model
            }
            SectionHeader {
                visible: screen.model.showsGroups
                text: "Gruppen"
            }
            GroupsSection {
                visible: screen.model.showsGroups
                width: content.width
                model: screen.model
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        refreshing: screen.model.refreshing
        onRefreshRequested: screen.model.refresh()
    }

    // A repeater of one instead of a loader: Qt 6.4's loader refuses bound components.
    Repeater {
        model: screen.model.groupDetail !== null ? [screen.model.groupDetail] : []
        delegate: Item {
            id: holder
            required property GroupDetailViewModel modelData
            z: 10
            width: screen.width
            height: screen.height
            GroupDetailView {
                anchors.fill: parent
                model: holder.modelData
                onCloseRequested: screen.model.closeGroup()
            }
        }
    }
}
