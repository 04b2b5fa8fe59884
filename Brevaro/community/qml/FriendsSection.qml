pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The friends section: the invitation row and one row per friendship or request.
HealthCard {
    id: section

    required property CommunityViewModel model

    Row {
        width: parent.width
        spacing: 8
        TextField {
            id: aliasField
            objectName: "friendAlias"
            width: parent.width - sendButton.width - 8
            placeholderText: "Ranglisten-Pseudonym"
            text: section.model.alias
            onTextEdited: section.model.alias = text
            onAccepted: section.model.sendFriendRequest()
        }
        Button {
            id: sendButton
            text: "Anfragen"
            enabled: section.model.canSendFriendRequest
            onClicked: section.model.sendFriendRequest()
        }
    }

    Repeater {
        model: section.model.friends
        delegate: Column {
            id: row
            required property string friendId
            required property string alias
            required property string tag
            required property bool canAccept
            required property string removeTitle
            width: section.width - 32
            spacing: 8
            topPadding: 4
            bottomPadding: 4
            Item {
                width: row.width
                height: aliasLabel.implicitHeight
                Label {
                    id: aliasLabel
                    width: parent.width - tagLabel.implicitWidth - 8
                    text: row.alias
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                    color: AppColors.primaryText
                }
                Label {
                    id: tagLabel
                    anchors.right: parent.right
                    text: row.tag
                    font.pixelSize: Typography.caption
                    color: AppColors.secondaryText
                }
            }
            Row {
                spacing: 8
                Button {
                    visible: row.canAccept
                    text: "Annehmen"
                    highlighted: true
                    onClicked: section.model.acceptFriend(row.friendId)
                }
                TintedButton {
                    text: row.removeTitle
                    tint: AppColors.urgentRed
                    onClicked: section.model.removeFriend(row.friendId)
                }
            }
        }
    }

    CaptionText {
        visible: section.model.showsNoFriends
        width: parent.width
        text: "Noch keine Freunde verbunden."
    }
}
