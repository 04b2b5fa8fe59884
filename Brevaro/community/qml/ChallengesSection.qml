pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The challenges section: the friend challenge form behind its button, then every challenge.
HealthCard {
    id: section

    required property CommunityViewModel model

    SymbolButton {
        objectName: "challengeCreatorButton"
        enabled: section.model.canOpenChallengeCreator
        symbol: "person.2.badge.plus"
        text: "Freunde herausfordern"
        onClicked: section.model.toggleChallengeCreator()
    }

    Column {
        visible: section.model.showChallengeCreator
        width: parent.width
        spacing: 10
        TextField {
            objectName: "challengeTitle"
            width: parent.width
            placeholderText: "Titel"
            text: section.model.challengeTitle
            onTextEdited: section.model.challengeTitle = text
        }
        FormTextArea {
            width: parent.width
            hint: "Beschreibung"
            wrapMode: TextEdit.Wrap
            text: section.model.challengeDescription
            onTextChanged: section.model.challengeDescription = text
        }
        ComboBox {
            // As wide as its longest choice, so that neither the box nor its list cuts one.
            implicitContentWidthPolicy: ComboBox.WidestText
            width: parent.width
            Accessible.name: "Metrik"
            model: section.model.metricOptions
            textRole: "label"
            currentIndex: section.model.challengeMetricIndex
            onActivated: (index) => section.model.chooseMetric(index)
        }
        Row {
            width: parent.width
            spacing: 8
            TextField {
                width: 100
                placeholderText: "Ziel"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: section.model.challengeTargetText
                onTextEdited: section.model.challengeTargetText = text
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: section.model.challengeDaysLabel
            }
            SpinBox {
                from: 1
                to: 365
                value: section.model.challengeDays
                editable: false
                onValueModified: section.model.challengeDays = value
            }
        }
        Repeater {
            model: section.model.friendToggles
            delegate: Switch {
                id: toggle
                required property string friendId
                required property string alias
                required property bool selected
                text: toggle.alias
                checked: toggle.selected
                onToggled: section.model.setFriendSelected(toggle.friendId, toggle.checked)
            }
        }
        Label {
            visible: text.length > 0
            width: parent.width
            text: section.model.challengeValidationMessage
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.caption
            color: AppColors.urgentRed
        }
        Button {
            text: "Challenge senden"
            highlighted: true
            enabled: section.model.canSendChallenge
            onClicked: section.model.sendFriendChallenge()
        }
    }

    Repeater {
        model: section.model.challenges
        delegate: Column {
            id: row
            required property string challengeId
            required property string title
            required property string stateText
            required property string buttonTitle
            required property string creatorLine
            required property string description
            required property double progress
            required property string progressLine
            required property string endLine
            width: section.width - 32
            spacing: 9
            topPadding: 5
            bottomPadding: 5
            Item {
                width: row.width
                height: Math.max(titleLabel.implicitHeight, action.implicitHeight)
                Label {
                    id: titleLabel
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - action.width - 8
                    text: row.title
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.weight: Font.DemiBold
                    color: AppColors.primaryText
                }
                Item {
                    id: action
                    anchors.right: parent.right
                    readonly property bool settled: row.stateText.length > 0
                    width: action.settled ? created.implicitWidth : button.implicitWidth
                    implicitHeight: action.settled ? created.implicitHeight : button.implicitHeight
                    Label {
                        id: created
                        visible: action.settled
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.stateText
                        font.pixelSize: Typography.caption
                        font.bold: true
                        color: AppColors.secondaryText
                    }
                    Button {
                        id: button
                        visible: !action.settled
                        text: row.buttonTitle
                        enabled: !section.model.demoSession
                        onClicked: section.model.toggleChallenge(row.challengeId)
                    }
                }
            }
            Label {
                visible: row.creatorLine.length > 0
                text: row.creatorLine
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption2
                color: AppColors.accentGreen
            }
            CaptionText {
                width: row.width
                text: row.description
            }
            ProgressLine {
                width: row.width
                value: row.progress
            }
            CaptionText {
                text: row.progressLine
            }
            Label {
                text: row.endLine
                font.pixelSize: Typography.caption2
                color: AppColors.secondaryText
                opacity: 0.7
            }
        }
    }
}
