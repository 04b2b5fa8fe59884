pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The groups section: create a group, join one with a code, and the user's groups.
HealthCard {
    id: section

    required property CommunityViewModel model

    Row {
        visible: section.model.showsCreateGroup
        width: parent.width
        spacing: 8
        TextField {
            objectName: "groupName"
            width: parent.width - createButton.width - 8
            placeholderText: "Neue Gruppe"
            text: section.model.groupName
            onTextEdited: section.model.groupName = text
            onAccepted: section.model.createGroup()
        }
        Button {
            id: createButton
            text: "Erstellen"
            enabled: section.model.canCreateGroup
            onClicked: section.model.createGroup()
        }
    }
    Row {
        width: parent.width
        spacing: 8
        TextField {
            objectName: "groupCode"
            width: parent.width - joinButton.width - 8
            placeholderText: "Einladungscode"
            inputMethodHints: Qt.ImhNoAutoUppercase
            text: section.model.joinCode
            onTextEdited: section.model.joinCode = text
            onAccepted: section.model.joinGroup()
        }
        Button {
            id: joinButton
            text: "Beitreten"
            enabled: section.model.canJoinGroup
            onClicked: section.model.joinGroup()
        }
    }

    Repeater {
        model: section.model.groups
        delegate: ItemDelegate {
            id: row
            required property string groupId
            required property string name
            required property string detail
            width: section.width - 32
            padding: 4
            onClicked: section.model.openGroup(row.groupId)
            contentItem: Row {
                spacing: 8
                Column {
                    width: row.availableWidth - 32
                    spacing: 4
                    Label {
                        width: parent.width
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: Font.DemiBold
                        color: AppColors.primaryText
                    }
                    CaptionText {
                        text: row.detail
                    }
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Symbols.glyph("chevron.right")
                    color: AppColors.secondaryText
                }
            }
        }
    }
}
