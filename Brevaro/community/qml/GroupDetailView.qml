pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Community

// The page of one group: members, invitation, the group's leaderboard and leaving.
Page {
    id: page

    required property GroupDetailViewModel model
    signal closeRequested

    implicitWidth: 390
    implicitHeight: 844
    padding: 0
    title: page.model.title
    background: Rectangle { color: AppColors.pageBackground }

    Connections {
        target: page.model
        function onCloseRequested() { page.closeRequested() }
    }

    header: ToolBar {
        Item {
            anchors.fill: parent
            ToolButton {
                id: back
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "‹ Community"
                onClicked: page.closeRequested()
            }
            Label {
                anchors.centerIn: parent
                width: parent.width - 2 * back.width - 16
                horizontalAlignment: Text.AlignHCenter
                text: page.model.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
        }
    }

    Flickable {
        id: scroll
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

            HealthCard {
                width: content.width
                ValueRow { label: "Mitglieder"; value: page.model.memberCount }
                ValueRow { label: "Deine Rolle"; value: page.model.role }
            }

            SectionHeader { text: "Mitglieder" }
            HealthCard {
                width: content.width
                Repeater {
                    model: page.model.members
                    delegate: Row {
                        id: member
                        required property string name
                        required property bool owner
                        required property string note
                        spacing: 12
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Symbols.glyph(member.owner ? "person.crop.circle.badge.checkmark" : "person.crop.circle")
                            font.pixelSize: 24
                            color: member.owner ? AppColors.accentGreen : AppColors.secondaryText
                        }
                        Column {
                            width: content.width - 32 - 36
                            spacing: 2
                            Label {
                                width: parent.width
                                elide: Text.ElideRight
                                text: member.name
                                textFormat: Text.PlainText
                                color: AppColors.primaryText
                            }
                            CaptionText {
                                visible: member.note.length > 0
                                width: parent.width
                                text: member.note
                            }
                        }
                    }
                }
                Row {
                    visible: page.model.showsMembersLoading
                    spacing: 8
                    BusyIndicator { width: 24; height: 24; running: parent.visible }
                    Label { text: "Mitglieder werden geladen …"; color: AppColors.secondaryText }
                }
                Column {
                    visible: page.model.showsMembersError
                    width: parent.width
                    spacing: 6
                    SymbolLine { symbol: "wifi.exclamationmark"; text: "Mitglieder nicht geladen"; pixelSize: Typography.headline; color: AppColors.primaryText }
                    CaptionText { width: parent.width; text: page.model.loadError }
                    Button { text: "Erneut versuchen"; onClicked: page.model.loadMembers() }
                }
                Button {
                    visible: page.model.showsLoadButton
                    text: "Mitglieder laden"
                    onClicked: page.model.loadMembers()
                }
            }

            SectionHeader {
                visible: page.model.showsInvite
                text: "Mitglieder einladen"
            }
            HealthCard {
                visible: page.model.showsInvite
                width: content.width
                Column {
                    visible: page.model.hasJoinCode
                    width: parent.width
                    spacing: 8
                    Label { text: "Einladungscode"; color: AppColors.primaryText }
                    TextEdit {
                        width: parent.width
                        text: page.model.joinCode
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"
                        font.pixelSize: Typography.body
                        color: AppColors.primaryText
                    }
                }
                SymbolButton {
                    visible: page.model.hasJoinCode
                    symbol: "doc.on.doc"
                    text: "Einladungslink kopieren"
                    onClicked: page.model.copyInvitation()
                }
                SymbolButton {
                    visible: page.model.hasJoinCode
                    symbol: "envelope"
                    text: "Per E-Mail teilen"
                    onClicked: page.model.mailInvitation()
                }
                CaptionText {
                    visible: page.model.shareConfirmation.length > 0
                    text: page.model.shareConfirmation
                    color: AppColors.accentGreen
                }
                Button {
                    visible: page.model.hasJoinCode
                    text: "Neuen Einladungscode erstellen"
                    enabled: page.model.canChangeCode
                    onClicked: replaceCode.open()
                }
                SymbolButton {
                    visible: !page.model.hasJoinCode
                    enabled: page.model.canChangeCode
                    symbol: "person.badge.plus"
                    text: "Einladungscode erstellen"
                    onClicked: page.model.renewCode()
                }
                CaptionText {
                    width: parent.width
                    text: "Aus Sicherheitsgründen wird der Code nur nach dem Erstellen angezeigt. Ein neuer Code macht den bisherigen ungültig."
                }
            }

            HealthCard {
                width: content.width
                SymbolButton {
                    symbol: "trophy"
                    text: "Gruppenrangliste anzeigen"
                    onClicked: page.model.showLeaderboard()
                }
            }

            HealthCard {
                width: content.width
                TintedButton {
                    text: "Gruppe verlassen"
                    tint: AppColors.urgentRed
                    enabled: page.model.canLeave
                    onClicked: confirmLeave.open()
                }
                CaptionText {
                    visible: page.model.showsOwnerNote
                    width: parent.width
                    text: "Als Eigentümer:in kannst du die Gruppe erst verlassen, nachdem die Eigentümerschaft übertragen wurde."
                }
            }
        }
    }

    Confirmation {
        id: confirmLeave
        title: "Gruppe wirklich verlassen?"
        message: page.model.leaveMessage
        action: "Gruppe verlassen"
        onConfirmed: page.model.leave()
    }

    Confirmation {
        id: replaceCode
        title: "Einladungscode ersetzen?"
        message: "Der bisherige Einladungscode wird sofort ungültig."
        action: "Neuen Code erstellen"
        onConfirmed: page.model.renewCode()
    }

    // A confirmation over the page: title, message, the destructive action and "Abbrechen".
    component Confirmation: Rectangle {
        id: confirmation
        property string title
        property string message
        property string action
        signal confirmed
        function open() { confirmation.visible = true }
        visible: false
        parent: page.contentItem
        anchors.fill: parent
        z: 20
        color: "#66000000"
        TapHandler { onTapped: confirmation.visible = false }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 48
            height: box.implicitHeight + 32
            radius: 14
            color: AppColors.cardSurface
            Column {
                id: box
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                Label {
                    width: parent.width
                    text: confirmation.title
                    wrapMode: Text.WordWrap
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                    color: AppColors.primaryText
                }
                Label {
                    width: parent.width
                    text: confirmation.message
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: AppColors.secondaryText
                }
                Row {
                    spacing: 8
                    TintedButton {
                        text: confirmation.action
                        tint: AppColors.urgentRed
                        onClicked: {
                            confirmation.visible = false
                            confirmation.confirmed()
                        }
                    }
                    Button {
                        text: "Abbrechen"
                        onClicked: confirmation.visible = false
                    }
                }
            }
        }
    }

    component ValueRow: Item {
        id: valueRow
        property string label
        property string value
        width: parent ? parent.width : 0
        height: labelText.implicitHeight
        Label {
            id: labelText
            text: valueRow.label
            color: AppColors.primaryText
        }
        Label {
            anchors.right: parent.right
            text: valueRow.value
            color: AppColors.secondaryText
        }
    }
}
