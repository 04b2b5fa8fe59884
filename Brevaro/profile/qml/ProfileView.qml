pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.HealthKitUi
import Brevaro.Training
import Brevaro.Profile

// The profile screen: one scrolling form of its blocks, top to bottom.
Flickable {
    id: root

    required property ProfileViewModel model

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

    // "Kalenderzugriff erlauben & synchronisieren" asks on the training feature's prompt.
    CalendarAccessPromptDialog {
        objectName: "calendarPrompt"
        parent: root
        feature: root.model.training
    }

    component LabelledValue: RowLayout {
        id: labelled
        property string label
        property string value
        width: parent ? parent.width : 0
        // Both wrap where the value is long: the label keeps at least half the row.
        Label {
            Layout.fillWidth: true
            Layout.minimumWidth: labelled.width / 2
            text: labelled.label
            color: AppColors.primaryText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.maximumWidth: labelled.width / 2
            horizontalAlignment: Text.AlignRight
            text: labelled.value
            textFormat: Text.PlainText
            color: AppColors.secondaryText
            wrapMode: Text.Wrap
        }
    }
    component NumberRows: Repeater {
        delegate: RowLayout {
            id: numberRow
            required property string key
            required property string label
            required property string unit
            width: parent ? parent.width : 0
            Label {
                Layout.fillWidth: true
                text: numberRow.label
                color: AppColors.primaryText
            }
            LocaleNumberField {
                objectName: "number-" + numberRow.key
                Layout.preferredWidth: 110
                Layout.maximumWidth: 110
                input: root.model.numberInput(numberRow.key)
                Accessible.name: numberRow.label
            }
            Label {
                text: numberRow.unit
                color: AppColors.secondaryText
            }
        }
    }
    // A row that pushes another screen of the app.
    // Its words in `label`, not the control's `text`, where Qt would read the "&" of "Quellen &
    // Methodik" as a shortcut mark.
    component ScreenLink: ItemDelegate {
        id: link
        property string symbol
        property string label
        width: parent ? parent.width : 0
        leftPadding: 0
        Accessible.name: link.label
        background: null
        contentItem: SymbolLine {
            symbol: link.symbol
            text: link.label
            color: AppColors.accentGreen
            pixelSize: Typography.body
        }
    }
    component ChoiceRow: RowLayout {
        id: choice
        property string label
        property alias options: box.model
        property alias currentIndex: box.currentIndex
        signal chosen(int index)
        width: parent ? parent.width : 0
        Label {
            Layout.fillWidth: true
            text: choice.label
            color: AppColors.primaryText
        }
        ComboBox {
            id: box
            textRole: "label"
            onActivated: index => choice.chosen(index)
        }
    }
    component ClockRow: RowLayout {
        id: clock
        property string label
        property int hour
        property int minute
        signal picked(int hour, int minute)
        width: parent ? parent.width : 0
        Label {
            Layout.fillWidth: true
            text: clock.label
            color: AppColors.primaryText
            wrapMode: Text.Wrap
        }
        // Narrower than Basic's 140: two of them leave the label its words.
        SpinBox {
            Layout.preferredWidth: 108
            from: 0
            to: 23
            value: clock.hour
            onValueModified: clock.picked(value, clock.minute)
        }
        SpinBox {
            Layout.preferredWidth: 108
            from: 0
            to: 59
            value: clock.minute
            onValueModified: clock.picked(clock.hour, value)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        AppUpdateSection {
            Layout.fillWidth: true
            updates: root.model.updateSection
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Konto"
            LabelledValue { label: "Name"; value: root.model.accountName }
            LabelledValue { label: "Konto"; value: root.model.accountEmail }
            SymbolLine {
                width: parent.width
                symbol: root.model.sessionSymbol
                text: root.model.sessionText
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Rechtliches & Hilfe"
            ScreenLink {
                symbol: "book.closed.fill"
                label: "Quellen & Methodik"
                onClicked: root.model.openSources()
            }
            Repeater {
                model: root.model.webLinks
                delegate: Label {
                    required property string label
                    required property string url
                    text: label
                    color: AppColors.accentGreen
                    MouseArea {
                        anchors.fill: parent
                        onClicked: Qt.openUrlExternally(parent.url)
                    }
                }
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Ziele"
            FormTextArea {
                width: parent.width
                hint: "Gesundheits- oder Trainingsziel"
                wrapMode: TextEdit.Wrap
                text: root.model.goal
                onTextChanged: root.model.goal = text
            }
            ChoiceRow {
                label: "Trainingsniveau"
                options: root.model.trainingLevels
                currentIndex: root.model.trainingLevelIndex
                onChosen: index => root.model.trainingLevelIndex = index
            }
            FormTextArea {
                width: parent.width
                hint: "Ernährungsweise / Präferenzen"
                wrapMode: TextEdit.Wrap
                text: root.model.dietaryPreferences
                onTextChanged: root.model.dietaryPreferences = text
            }
            ColumnLayout {
                width: parent.width
                NumberRows { model: root.model.bodyFields }
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Fitness & Ranglisten"
            TextField {
                width: parent.width
                placeholderText: "Ranglisten-Pseudonym"
                text: root.model.fitnessAlias
                onTextEdited: root.model.fitnessAlias = text
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: "Geburtsjahr"
                    color: AppColors.primaryText
                }
                LocaleNumberField {
                    Layout.preferredWidth: 110
                    input: root.model.birthYear
                    placeholderText: "Geburtsjahr"
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: "Geburtsjahr"
                }
            }
            ChoiceRow {
                label: "Biologisches Geschlecht"
                options: root.model.sexOptions
                currentIndex: root.model.sexIndex
                onChosen: index => root.model.sexIndex = index
            }
            CaptionText {
                width: parent.width
                text: "Geburtsjahr und biologisches Geschlecht dienen der altersbezogenen VO₂max-Farbskala. Andere Benutzer sehen nur das Pseudonym und erst nach deiner separaten Ranglisten-Einwilligung."
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Tagesziele"
            ColumnLayout {
                width: parent.width
                NumberRows { model: root.model.targetFields }
            }
            Button {
                text: "Tagesziele neu berechnen"
                enabled: root.model.writeEnabled
                onClicked: root.model.recalculateTargets()
            }
            CaptionText {
                width: parent.width
                visible: text !== ""
                text: root.model.targetBasis
            }
            ScreenLink {
                label: "Berechnung, Grenzen & Quellen"
                onClicked: root.model.openSources()
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "OpenAI Health Coach"
            FormSwitch {
                width: parent.width
                text: "Minimierte Gesundheitsdaten freigeben"
                checked: root.model.aiDataConsent
                enabled: !root.model.isDemoSession
                onToggled: root.model.aiDataConsent = checked
            }
            CaptionText {
                width: parent.width
                text: "Übertragen werden minimierte 30-Tage-Aggregate aller verfügbaren Messwerte und Schlafkategorien, 14-Tage-Ernährungssummen, datensparsame 30-Tage-Workout-Zusammenfassungen, Ziel und Niveau. Nicht übertragen werden GPS-Tracks, Name, E-Mail, Tokens, Rohdaten-IDs oder private Check-in-Notizen."
            }
            LabelledValue { label: "API"; value: root.model.coachApi }
            LabelledValue {
                visible: root.model.coachModel !== ""
                label: "Modell"
                value: root.model.coachModel
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Optionale Schlaf-Geräuscherkennung"
            FormSwitch {
                width: parent.width
                text: "Mikrofonaufnahme ausdrücklich erlauben"
                checked: root.model.recordingConsent
                enabled: root.model.writeEnabled
                onToggled: {
                    root.model.setRecordingConsent(checked)
                    checked = Qt.binding(() => root.model.recordingConsent)
                }
            }
            FormSwitch {
                width: parent.width
                text: "Schlafüberwachung aktivieren"
                checked: root.model.monitoringEnabled
                enabled: root.model.monitoringSwitchEnabled
                onToggled: {
                    root.model.setMonitoringEnabled(checked)
                    checked = Qt.binding(() => root.model.monitoringEnabled)
                }
            }
            ClockRow {
                label: "Frühester Start"
                hour: root.model.startHour
                minute: root.model.startMinute
                onPicked: (hour, minute) => root.model.setStartTime(hour, minute)
            }
            ClockRow {
                label: "Spätestes Ende"
                hour: root.model.endHour
                minute: root.model.endMinute
                onPicked: (hour, minute) => root.model.setEndTime(hour, minute)
            }
            ChoiceRow {
                label: "Erkennung"
                options: root.model.detectionModes
                currentIndex: root.model.detectionIndex
                onChosen: index => root.model.detectionIndex = index
            }
            FormSwitch {
                width: parent.width
                text: "Unbekannte Clips zur Admin-Klassifikation hochladen"
                checked: root.model.uploadUnknown
                enabled: root.model.recordingConsent
                onToggled: root.model.uploadUnknown = checked
            }
            FormSwitch {
                width: parent.width
                text: "Aufnahmen für meine Zeitleiste behalten"
                checked: root.model.retainRecordings
                enabled: root.model.recordingConsent
                onToggled: root.model.retainRecordings = checked
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: root.model.retentionLabel
                    color: AppColors.primaryText
                }
                SpinBox {
                    from: 1
                    to: 30
                    value: root.model.retentionDays
                    onValueModified: root.model.retentionDays = value
                }
            }
            Button {
                text: root.model.monitorButtonTitle
                enabled: root.model.monitorButtonEnabled
                onClicked: root.model.toggleMonitoring()
            }
            SymbolLine {
                width: parent.width
                visible: root.model.monitorError !== ""
                symbol: "exclamationmark.triangle"
                text: root.model.monitorError
                color: AppColors.warningOrange
            }
            CaptionText {
                width: parent.width
                text: "iOS kann eine beendete App nicht nachts heimlich starten. Öffne Brevaro beim Anschließen ans Ladegerät; ab der gewählten Uhrzeit läuft die Aufnahme bei gesperrtem Bildschirm weiter. Die sichtbare Mikrofonanzeige bleibt aktiv. Stille und lokal sicher erkannte Ereignisse verlassen das Gerät nicht für die KI; nur unklare Ereignisse und Atempause-Kandidaten werden bei aktivierter KI-Einwilligung als kurzer Prüfclip verarbeitet. Ein Kandidatenclip kann bis zu zwölf Sekunden vorausgehenden leisen Ton enthalten. Ab drei menschlichen Labels derselben Klasse passt sich das persönliche Merkmalsprofil an. Der experimentelle Frühwarntrend kombiniert Atempause-Kandidaten, Schnarchhäufigkeit und bei ausreichender Abdeckung nächtliche SpO₂-Werte; er ist weder ODI noch AHI und keine Diagnose."
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Einwilligungen"
            Repeater {
                model: root.model.consents
                delegate: ColumnLayout {
                    id: consent
                    required property string kind
                    required property string title
                    required property string detail
                    required property string state
                    width: parent ? parent.width : 0
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: consent.title
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Typography.subheadline
                            font.weight: Font.DemiBold
                            color: AppColors.primaryText
                        }
                        CaptionText { text: consent.state }
                    }
                    CaptionText {
                        Layout.fillWidth: true
                        text: consent.detail
                    }
                    RowLayout {
                        enabled: !root.model.isDemoSession
                        TintedButton {
                            text: "Ablehnen"
                            tint: AppColors.urgentRed
                            onClicked: root.model.decideConsent(consent.kind, false)
                        }
                        Button {
                            text: "Zustimmen"
                            highlighted: true
                            onClicked: root.model.decideConsent(consent.kind, true)
                        }
                    }
                }
            }
        }

        Button {
            Layout.fillWidth: true
            text: "Profil speichern"
            enabled: root.model.writeEnabled
            highlighted: true
            onClicked: root.model.saveProfile()
        }
        CaptionText {
            objectName: "actionNote"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.model.actionNote
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Server & iOS-Bridge"
            TextField {
                width: parent.width
                placeholderText: "Server-URL"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                text: root.model.serverURL
                onTextEdited: root.model.serverURL = text
            }
            LabelledValue { label: "Persönliche iOS-Bridge"; value: root.model.bridgeState }
            CaptionText {
                width: parent.width
                text: "Die iOS-Bridge wird beim ersten Login automatisch und sicher im Schlüsselbund eingerichtet."
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Apple Health"
            HealthKitAuthorizationContent {
                width: parent.width
                model: root.model.healthKit
            }
            CaptionText {
                width: parent.width
                text: "Nur das ausgewählte Gerät liest aus HealthKit und schreibt Serverdaten zurück. So entstehen bei mehreren iPhones oder iPads keine doppelten Trainings und Messwerte."
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Kalender & Trainingsverfügbarkeit"
            SymbolLine {
                width: parent.width
                symbol: "calendar.badge.clock"
                text: "Optional: Brevaro überträgt ausschließlich Beginn und Ende belegter Zeitfenster der nächsten acht Wochen. Titel, Teilnehmer, Orte und Notizen bleiben auf dem iPhone."
            }
            Button {
                visible: root.model.calendarAccess === "notDetermined"
                text: "Kalenderzugriff erlauben && synchronisieren"
                enabled: root.model.writeEnabled
                onClicked: root.model.requestCalendarAccess()
            }
            CaptionText {
                width: parent.width
                visible: root.model.calendarAccess === "denied"
                text: "Kalenderzugriff ist in iOS deaktiviert."
            }
            Button {
                visible: root.model.calendarAccess === "denied"
                text: "iOS-Einstellungen öffnen"
                onClicked: root.model.openSystemSettings()
            }
            Repeater {
                model: root.model.calendarTransfer
                delegate: LabelledValue {
                    required property string label
                    required property string value
                }
            }
            CaptionText {
                width: parent.width
                visible: root.model.showsNoTransfer
                text: "Kalender freigegeben, aber noch keine Verfügbarkeit übertragen."
            }
            Button {
                visible: root.model.calendarAccess === "authorized"
                text: "Verfügbarkeit jetzt synchronisieren"
                enabled: root.model.writeEnabled
                onClicked: root.model.syncCalendar()
            }
            Button {
                text: "Trainingskalender in iOS abonnieren"
                enabled: root.model.writeEnabled
                onClicked: root.model.subscribeTrainingCalendar()
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Darstellung & Mitteilungen"
            ChoiceRow {
                label: "Farbschema"
                options: root.model.themeOptions
                currentIndex: root.model.themeIndex
                onChosen: index => root.model.themeIndex = index
            }
            FormSwitch {
                width: parent.width
                text: "Freund hat Training abgeschlossen"
                checked: root.model.notifyFriendTraining
                onToggled: root.model.notifyFriendTraining = checked
            }
            FormSwitch {
                width: parent.width
                text: "Eigene Ranglistenposition oder Führung ändert sich"
                checked: root.model.notifyLeaderboard
                onToggled: root.model.notifyLeaderboard = checked
            }
            LabelledValue { label: "iOS-Mitteilungen"; value: root.model.pushStateText }
            SymbolLine {
                width: parent.width
                visible: root.model.pushRow === "warning"
                symbol: "exclamationmark.triangle"
                text: "APNs ist auf dem Server noch nicht konfiguriert."
                color: AppColors.warningOrange
            }
            CaptionText {
                width: parent.width
                visible: root.model.pushRow === "consent"
                text: "Stimme zuerst oben der Einwilligung „Optionale iPhone-Mitteilungen“ zu."
            }
            RowLayout {
                visible: root.model.pushRow === "checking"
                BusyIndicator { running: parent.visible }
                Label { text: "iOS-Freigabe wird geprüft" }
            }
            Button {
                visible: root.model.pushRow === "button"
                text: root.model.pushButtonTitle
                enabled: !root.model.isDemoSession
                onClicked: root.model.pushButtonPressed()
            }
            Button {
                text: "Einstellungen speichern"
                enabled: !root.model.isDemoSession
                onClicked: root.model.savePreferences()
            }
            CaptionText {
                width: parent.width
                text: "Die Systemfreigabe wird erst nach deiner ausdrücklichen Einwilligung angefragt. Mitteilungsarten bleiben einzeln abschaltbar."
            }
        }

        HealthCard {
            Layout.fillWidth: true
            title: "Anmeldesicherheit"
            Button {
                visible: root.model.showsPasskey
                text: "Passkey auf diesem Gerät hinzufügen"
                enabled: !root.model.isDemoSession
                onClicked: root.model.addPasskey()
            }
            TextField {
                width: parent.width
                visible: root.model.showsPassword
                placeholderText: "Neues Passwort (mindestens 12 Zeichen)"
                echoMode: TextInput.Password
                text: root.model.newPassword
                onTextEdited: root.model.newPassword = text
            }
            Button {
                visible: root.model.showsPassword
                text: "Passwort setzen"
                enabled: root.model.passwordButtonEnabled
                onClicked: root.model.setPassword()
            }
            CaptionText {
                width: parent.width
                text: "Passkeys verwenden Face ID/Touch ID und einen privaten Schlüssel. Neue Web-Browser können zusätzlich per E-Mail genehmigt werden; die iOS-App verwendet eigene geschützte Sitzungstokens."
            }
        }

        HealthCard {
            Layout.fillWidth: true
            visible: root.model.showsAdministration
            title: "Administration"
            ScreenLink {
                label: "Instanz konfigurieren"
                onClicked: root.model.openAdministration()
            }
        }

        TintedButton {
            Layout.fillWidth: true
            text: "Abmelden"
            tint: AppColors.urgentRed
            onClicked: root.model.logout()
        }

        SymbolLine {
            Layout.fillWidth: true
            symbol: "heart.text.square"
            text: "Brevaro ist kein Medizinprodukt, stellt keine Diagnose und ersetzt keine ärztliche Beratung oder Notfallversorgung."
        }
    }
}
