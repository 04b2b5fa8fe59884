pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// The administration screen: one scrolling form of six sections and the reset confirmation.
Flickable {
    id: root

    required property AdminViewModel model

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {}
    Component.onCompleted: root.model.appear()

    Rectangle {
        parent: root
        anchors.fill: parent
        z: -1
        color: AppColors.pageBackground
    }

    Component {
        id: toggleDelegate
        FormSwitch {
            id: toggle
            required property string key
            required property string label
            required property bool isOn
            required property bool editable
            Layout.fillWidth: true
            text: toggle.label
            checked: toggle.isOn
            enabled: toggle.editable
            onToggled: root.model.setToggle(toggle.key, toggle.checked)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        HealthCard {
            Layout.fillWidth: true
            title: "Instanz"
            TextField {
                width: parent.width
                placeholderText: "Name"
                text: root.model.instanceName
                onTextEdited: root.model.instanceName = text
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Standard-Farbschema"
                    color: AppColors.primaryText
                }
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    model: root.model.themeOptions
                    textRole: "label"
                    currentIndex: root.model.themeIndex
                    onActivated: index => root.model.themeIndex = index
                }
            }
            ColumnLayout {
                width: parent.width
                Repeater {
                    model: root.model.loginToggles
                    delegate: toggleDelegate
                }
            }
            TextField {
                width: parent.width
                placeholderText: "Erlaubte Microsoft-Domain"
                inputMethodHints: Qt.ImhNoAutoUppercase
                text: root.model.microsoftAllowedDomain
                onTextEdited: root.model.microsoftAllowedDomain = text
            }
            ColumnLayout {
                width: parent.width
                Repeater {
                    model: root.model.groupToggles
                    delegate: toggleDelegate
                }
            }
            Button {
                text: "Instanz speichern"
                enabled: root.model.saveInstanceEnabled
                onClicked: root.model.saveInstance()
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Server-Capabilities"
            Repeater {
                model: root.model.capabilities
                delegate: RowLayout {
                    id: capability
                    required property string label
                    required property string value
                    width: parent ? parent.width : 0
                    Label {
                        Layout.fillWidth: true
                        text: capability.label
                        color: AppColors.primaryText
                    }
                    Label {
                        text: capability.value
                        color: AppColors.secondaryText
                    }
                }
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Datenquelle neu importieren"
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Quelle"
                    color: AppColors.primaryText
                }
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    model: root.model.sourceOptions
                    textRole: "label"
                    currentIndex: root.model.sourceIndex
                    onActivated: index => root.model.sourceIndex = index
                }
            }
            CaptionText {
                width: parent.width
                text: "Entfernt diese importierten Daten aus deinem Konto, einschließlich zusammengeführter Workouts. Danach unter Dienste erneut abrufen."
            }
            TintedButton {
                objectName: "resetButton"
                text: "Quelle zurücksetzen"
                enabled: root.model.resetEnabled
                tint: AppColors.urgentRed
                onClicked: root.model.showResetConfirmation = true
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Freigegebene unbekannte Schlafgeräusche"
            Label {
                visible: root.model.showsNoClips
                text: "Noch keine freigegebenen Clips."
                color: AppColors.secondaryText
            }
            Repeater {
                model: root.model.clips
                delegate: ColumnLayout {
                    id: sharedClip
                    required property string eventId
                    required property string name
                    required property string recording
                    required property string pauseCandidate
                    required property string playLabel
                    required property bool offersBreathingPause
                    width: parent ? parent.width : 0
                    spacing: 4
                    Label {
                        text: sharedClip.name
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.headline
                        font.weight: Font.DemiBold
                        color: AppColors.primaryText
                    }
                    CaptionText {
                        Layout.fillWidth: true
                        text: sharedClip.recording
                    }
                    CaptionText {
                        Layout.fillWidth: true
                        visible: sharedClip.pauseCandidate !== ""
                        text: sharedClip.pauseCandidate
                        color: AppColors.warningOrange
                    }
                    RowLayout {
                        Button {
                            text: sharedClip.playLabel
                            enabled: root.model.clipPlaybackEnabled
                            onClicked: root.model.playClip(sharedClip.eventId)
                        }
                        Button {
                            objectName: "classify-" + sharedClip.eventId
                            text: "Klassifizieren"
                            onClicked: menu.open()
                            Menu {
                                id: menu
                                objectName: "classifyMenu"
                                // As wide as its longest entry ("Atmungsaussetzer (akustischer Verdacht)"),
                                // within the window.
                                width: {
                                    let widest = implicitWidth
                                    for (let i = 0; i < count; ++i)
                                        widest = Math.max(widest, itemAt(i).implicitWidth + leftPadding + rightPadding)
                                    return Math.min(widest, root.width - 16)
                                }
                                Repeater {
                                    model: root.model.classifications
                                    delegate: MenuItem {
                                        required property string label
                                        required property string value
                                        text: label
                                        onTriggered: root.model.classify(sharedClip.eventId, value)
                                    }
                                }
                                MenuItem {
                                    visible: sharedClip.offersBreathingPause
                                    height: visible ? implicitHeight : 0
                                    text: "Atmungsaussetzer (akustischer Verdacht)"
                                    onTriggered: root.model.classify(sharedClip.eventId, "breathing_pause")
                                }
                                MenuItem {
                                    text: "Ignorieren && Aufnahme löschen"
                                    palette.windowText: AppColors.urgentRed
                                    onTriggered: root.model.classify(sharedClip.eventId, "ignore")
                                }
                            }
                        }
                    }
                }
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Benutzerrollen"
            Repeater {
                model: root.model.users
                delegate: RowLayout {
                    id: user
                    required property string userId
                    required property string name
                    required property string email
                    required property int roleIndex
                    width: parent ? parent.width : 0
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: user.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppColors.primaryText
                        }
                        // The address breaks after its "@" rather than running under the role box.
                        CaptionText {
                            Layout.fillWidth: true
                            text: user.email
                        }
                    }
                    ComboBox {
                        // As wide as its longest choice, so that neither the box nor its list cuts one.
                        implicitContentWidthPolicy: ComboBox.WidestText
                        id: rolePicker
                        objectName: "role-" + user.userId
                        model: root.model.roleOptions
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: user.roleIndex
                        // The picker shows the role the server holds: a refused change falls back,
                        // an accepted one arrives with the reloaded users.
                        onActivated: {
                            root.model.setRole(user.userId, rolePicker.currentValue)
                            rolePicker.currentIndex = Qt.binding(() => user.roleIndex)
                        }
                    }
                }
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Challenge anlegen"
            TextField {
                width: parent.width
                placeholderText: "Titel"
                text: root.model.challengeTitle
                onTextEdited: root.model.challengeTitle = text
            }
            FormTextArea {
                width: parent.width
                hint: "Beschreibung"
                wrapMode: TextEdit.Wrap
                text: root.model.challengeDescription
                onTextChanged: root.model.challengeDescription = text
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Metrik"
                    color: AppColors.primaryText
                }
                ComboBox {
                    // As wide as its longest choice, so that neither the box nor its list cuts one.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    model: root.model.metricOptions
                    textRole: "label"
                    currentIndex: root.model.metricIndex
                    onActivated: index => root.model.metricIndex = index
                }
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Ziel"
                    color: AppColors.primaryText
                }
                LocaleNumberField {
                    Layout.preferredWidth: 110
                    input: root.model.target
                    Accessible.name: "Ziel"
                }
            }
            TextField {
                width: parent.width
                placeholderText: "Einheit"
                text: root.model.unit
                onTextEdited: root.model.unit = text
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Start"
                    color: AppColors.primaryText
                }
                DateTimePicker {
                    picker: root.model.startsAt
                }
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Ende"
                    color: AppColors.primaryText
                }
                DateTimePicker {
                    picker: root.model.endsAt
                }
            }
            Button {
                text: "Challenge speichern"
                enabled: root.model.saveChallengeEnabled
                onClicked: root.model.saveChallenge()
            }
            CaptionText {
                objectName: "challengeNote"
                width: parent.width
                visible: text.length > 0
                text: root.model.challengeNote
            }
        }
    }

    Dialog {
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // Takes the keys while open: Esc never reaches the screen behind it.
        focus: true
        visible: root.model.showResetConfirmation
        title: "Datenquelle zurücksetzen?"
        onClosed: root.model.showResetConfirmation = false
        standardButtons: Dialog.Cancel
        ColumnLayout {
            Label {
                Layout.maximumWidth: 300
                wrapMode: Text.WordWrap
                text: "Die Daten werden gelöscht und müssen anschließend von der Quelle erneut abgerufen werden."
            }
            TintedButton {
                text: "Endgültig zurücksetzen"
                tint: AppColors.urgentRed
                onClicked: root.model.confirmReset()
            }
        }
    }
}
