pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Training
import Brevaro.Profile

// The profile screen: one scrolling form of its blocks, top to bottom; each block is a section
// file over its own model.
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
        feature: root.model.calendarSection.training
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        AppUpdateSection { Layout.fillWidth: true; updates: root.model.updateSection }
        AccountSection { Layout.fillWidth: true; section: root.model.accountSection }
        HelpSection { Layout.fillWidth: true; section: root.model.helpSection }
        GoalsSection { Layout.fillWidth: true; section: root.model.goalsSection }
        FitnessDataSection { Layout.fillWidth: true; section: root.model.fitnessSection }
        DailyTargetsSection { Layout.fillWidth: true; section: root.model.targetsSection }
        CoachSharingSection { Layout.fillWidth: true; section: root.model.coachSection }
        SleepSoundSection { Layout.fillWidth: true; section: root.model.sleepSoundSection }
        ConsentsSection { Layout.fillWidth: true; section: root.model.consentSection }
        ProfileSaveSection { Layout.fillWidth: true; section: root.model.saveSection }
        ServerBridgeSection { Layout.fillWidth: true; section: root.model.serverSection }
        AppleHealthSection { Layout.fillWidth: true; section: root.model.healthKit }
        CalendarSection { Layout.fillWidth: true; section: root.model.calendarSection }
        AppearanceSection { Layout.fillWidth: true; section: root.model.appearanceSection }
        SignInSecuritySection { Layout.fillWidth: true; section: root.model.securitySection }
        AdministrationSection { Layout.fillWidth: true; section: root.model.administrationSection }

        Button {
            Layout.fillWidth: true
            text: "Abmelden"
            palette.buttonText: AppColors.urgentRed
            onClicked: root.model.logout()
        }

        SymbolLine {
            Layout.fillWidth: true
            symbol: "heart.text.square"
            text: "Brevaro ist kein Medizinprodukt, stellt keine Diagnose und ersetzt keine ärztliche Beratung oder Notfallversorgung."
        }
    }
}
