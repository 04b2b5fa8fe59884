pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The achievement collection: results of finished challenges, or the badges with the open goals.
HealthCard {
    id: section

    required property CommunityViewModel model

    TabBar {
        width: parent.width
        Accessible.name: "Erfolgssammlung"
        // Basic draws unselected tabs on Dark (the accent green) in BrightText.
        palette.dark: AppColors.pageBackground
        palette.brightText: AppColors.secondaryText
        currentIndex: section.model.shelfIndex
        Repeater {
            model: section.model.shelfOptions
            delegate: TabButton {
                id: shelf
                required property int index
                required property string label
                text: shelf.label
                onClicked: section.model.chooseShelf(shelf.index)
            }
        }
    }

    Column {
        visible: section.model.showsChallengeShelf
        width: parent.width
        spacing: 12
        Placeholder {
            visible: section.model.showsChallengePlaceholder
            width: parent.width
            symbol: "trophy"
            title: "Noch kein Challenge-Abschluss"
            detail: "Nach Ablauf einer Challenge erscheinen Gewinner und dein endgültiger Rang hier."
        }
        Repeater {
            model: section.model.challengeAchievements
            delegate: ChallengeAchievementCard {
                id: result
                width: section.width - 32
                rankingModel: section.model.ranking(result.achievementId)
            }
        }
    }

    Column {
        visible: !section.model.showsChallengeShelf
        width: parent.width
        spacing: 12
        Flow {
            id: grid
            objectName: "badgeGrid"
            width: parent.width
            spacing: 12
            topPadding: 4
            bottomPadding: 4
            readonly property int columns: Math.max(1, Math.floor((width + 12) / (140 + 12)))
            readonly property real cellWidth: (width - (columns - 1) * 12) / columns
            Repeater {
                model: section.model.badgeAchievements
                delegate: BadgeAchievementCard {
                    width: grid.cellWidth
                }
            }
        }
        Placeholder {
            visible: section.model.showsBadgePlaceholder
            width: parent.width
            symbol: "medal"
            title: "Noch kein Badge gesammelt"
            detail: "Erreiche ein Ziel, um das Badge dauerhaft in deine Sammlung aufzunehmen."
        }
        Label {
            visible: section.model.showsGoalsHeading
            topPadding: 6
            text: "Aktuelle Badge-Ziele"
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
            color: AppColors.primaryText
        }
        Repeater {
            model: section.model.badgeGoals
            delegate: ActiveBadgeGoalRow {
                width: section.width - 32
            }
        }
    }

    component Placeholder: Column {
        id: placeholder
        property string symbol
        property string title
        property string detail
        spacing: 6
        topPadding: 12
        bottomPadding: 12
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Symbols.glyph(placeholder.symbol)
            font.pixelSize: 36
            color: AppColors.secondaryText
        }
        Label {
            width: placeholder.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.title
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
            color: AppColors.primaryText
        }
        CaptionText {
            width: placeholder.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.detail
        }
    }
}
