import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// "Optionale Schlaf-Geräuscherkennung": the sleep-sound monitor's settings.
HealthCard {
    id: card
    required property SleepSoundSectionModel section
    title: "Optionale Schlaf-Geräuscherkennung"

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

    FormSwitch {
        width: parent.width
        text: "Mikrofonaufnahme ausdrücklich erlauben"
        checked: card.section.recordingConsent
        enabled: card.section.writeEnabled
        onToggled: {
            card.section.setRecordingConsent(checked)
            checked = Qt.binding(() => card.section.recordingConsent)
        }
    }
    FormSwitch {
        width: parent.width
        text: "Schlafüberwachung aktivieren"
        checked: card.section.monitoringEnabled
        enabled: card.section.monitoringSwitchEnabled
        onToggled: {
            card.section.setMonitoringEnabled(checked)
            checked = Qt.binding(() => card.section.monitoringEnabled)
        }
    }
    ClockRow {
        label: "Frühester Start"
        hour: card.section.startHour
        minute: card.section.startMinute
        onPicked: (hour, minute) => card.section.setStartTime(hour, minute)
    }
    ClockRow {
        label: "Spätestes Ende"
        hour: card.section.endHour
        minute: card.section.endMinute
        onPicked: (hour, minute) => card.section.setEndTime(hour, minute)
    }
    PickerRow {
        label: "Erkennung"
        options: card.section.detectionModes
        currentIndex: card.section.detectionIndex
        onChosen: index => card.section.detectionIndex = index
    }
    FormSwitch {
        width: parent.width
        text: "Unbekannte Clips zur Admin-Klassifikation hochladen"
        checked: card.section.uploadUnknown
        enabled: card.section.recordingConsent
        onToggled: card.section.uploadUnknown = checked
    }
    FormSwitch {
        width: parent.width
        text: "Aufnahmen für meine Zeitleiste behalten"
        checked: card.section.retainRecordings
        enabled: card.section.recordingConsent
        onToggled: card.section.retainRecordings = checked
    }
    RowLayout {
        width: parent.width
        Label {
            Layout.fillWidth: true
            text: card.section.retentionLabel
            color: AppColors.primaryText
        }
        SpinBox {
            from: 1
            to: 30
            value: card.section.retentionDays
            onValueModified: card.section.retentionDays = value
        }
    }
    Button {
        text: card.section.monitorButtonTitle
        enabled: card.section.monitorButtonEnabled
        onClicked: card.section.toggleMonitoring()
    }
    SymbolLine {
        width: parent.width
        visible: card.section.monitorError !== ""
        symbol: "exclamationmark.triangle"
        text: card.section.monitorError
        color: AppColors.warningOrange
    }
    CaptionText {
        width: parent.width
        text: "iOS kann eine beendete App nicht nachts heimlich starten. Öffne Brevaro beim Anschließen ans Ladegerät; ab der gewählten Uhrzeit läuft die Aufnahme bei gesperrtem Bildschirm weiter. Die sichtbare Mikrofonanzeige bleibt aktiv. Stille und lokal sicher erkannte Ereignisse verlassen das Gerät nicht für die KI; nur unklare Ereignisse und Atempause-Kandidaten werden bei aktivierter KI-Einwilligung als kurzer Prüfclip verarbeitet. Ein Kandidatenclip kann bis zu zwölf Sekunden vorausgehenden leisen Ton enthalten. Ab drei menschlichen Labels derselben Klasse passt sich das persönliche Merkmalsprofil an. Der experimentelle Frühwarntrend kombiniert Atempause-Kandidaten, Schnarchhäufigkeit und bei ausreichender Abdeckung nächtliche SpO₂-Werte; er ist weder ODI noch AHI und keine Diagnose."
    }
}
