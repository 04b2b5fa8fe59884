pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Training

// The training screen: the form for a new week, the progress, one card per plan, the safety note;
// the two sheets and the question before a week is deleted lie over it.
Flickable {
    id: root

    required property TrainingViewModel model

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    contentHeight: column.implicitHeight + 32
    clip: true
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
    }

    Rectangle {
        parent: root
        anchors.fill: parent
        z: -1
        color: AppColors.pageBackground
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        // How the last action of this screen went: running, done or failed.
        CaptionText {
            objectName: "actionNote"
            width: parent.width
            visible: text.length > 0
            text: root.model.actionNote
        }

        HealthCard {
            width: parent.width
            title: "Neue Trainingswoche berechnen"

            FormTextArea {
                width: parent.width
                hint: "Ziel, z. B. 10 km entspannt laufen"
                text: root.model.goal
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                onTextChanged: root.model.goal = text
                background: Rectangle {
                    radius: 6
                    border.color: AppColors.cardOutline
                    color: "transparent"
                }
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: root.model.daysLabel
                    textFormat: Text.PlainText
                }
                SpinBox {
                    from: 2
                    to: 7
                    stepSize: 1
                    value: root.model.days
                    onValueModified: root.model.days = value
                }
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: root.model.minutesLabel
                    textFormat: Text.PlainText
                }
                SpinBox {
                    from: 15
                    to: 180
                    stepSize: 5
                    value: root.model.minutes
                    onValueModified: root.model.minutes = value
                }
            }
            CaptionText {
                width: parent.width
                text: "Der Coach erstellt genau eine Woche aus Ziel, Niveau, Messwerten, Ernährung, bisherigen Workouts und Check-ins. Nach Ablauf wird die Folgewoche mit aktuellen Daten neu aufgebaut, bis du den Plan beendest."
            }
            ProminentButton {
                width: parent.width
                enabled: root.model.canGenerate
                symbol: "sparkles"
                text: "Woche erstellen"
                onClicked: root.model.generatePlan()
            }
        }

        HealthCard {
            width: parent.width
            visible: root.model.showsProgress
            title: "Trainingsfortschritt"
            TrainingProgressChart {
                width: parent.width
                chart: root.model.progressChart
            }
            RowLayout {
                width: parent.width
                spacing: 6
                SymbolIcon {
                    glyph: Symbols.glyph("checkmark.circle.fill")
                    color: AppColors.secondaryText
                }
                Label {
                    Layout.fillWidth: true
                    text: root.model.progressCount
                    textFormat: Text.PlainText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                    font.weight: Font.DemiBold
                }
                SymbolIcon {
                    glyph: Symbols.glyph("clock.fill")
                    color: AppColors.secondaryText
                }
                Label {
                    text: root.model.progressDuration
                    textFormat: Text.PlainText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                    font.weight: Font.DemiBold
                }
            }
        }

        Column {
            width: parent.width
            visible: root.model.showsEmptyState
            topPadding: 50
            bottomPadding: 50
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Symbols.glyph("figure.run")
                color: AppColors.secondaryText
                font.pixelSize: 40
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Noch kein Trainingsplan"
                textFormat: Text.PlainText
                font.pixelSize: Typography.headline + 3
                font.bold: true
            }
            CaptionText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Erstelle einen individuellen Plan über +."
            }
        }

        Repeater {
            model: root.model.plans
            delegate: HealthCard {
                id: planCard

                required property string id
                required property string title
                required property string goal
                required property string status
                required property string startLine
                required property bool active
                required property var weeks

                width: column.width

                RowLayout {
                    width: parent.width
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            text: planCard.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Typography.headline + 3
                            font.bold: true
                        }
                        Label {
                            Layout.fillWidth: true
                            text: planCard.goal
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppColors.secondaryText
                            font.pixelSize: Typography.subheadline
                        }
                    }
                    StatusPill {
                        code: planCard.status
                    }
                }
                CaptionText {
                    width: parent.width
                    text: planCard.startLine
                }
                Column {
                    width: parent.width
                    visible: planCard.active
                    enabled: root.model.planActionsEnabled
                    spacing: 8
                    ProminentButton {
                        width: parent.width
                        symbol: "bubble.left.and.sparkles"
                        text: "Mit Coach sprechen && Woche anpassen"
                        onClicked: root.model.openAdjustment(planCard.id)
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        Button {
                            width: (parent.width - 8) / 2
                            text: "Plan beenden"
                            onClicked: root.model.endPlan(planCard.id)
                        }
                        TintedButton {
                            width: (parent.width - 8) / 2
                            text: "Woche löschen"
                            tint: AppColors.urgentRed
                            onClicked: root.model.askToDeleteWeek(planCard.id)
                        }
                    }
                }
                Repeater {
                    model: planCard.weeks
                    delegate: Column {
                        id: weekSection

                        required property var modelData

                        width: column.width - 32
                        spacing: 10

                        ItemDelegate {
                            width: parent.width
                            onClicked: root.model.toggleWeek(weekSection.modelData.key)
                            contentItem: RowLayout {
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        text: weekSection.modelData.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: Typography.headline
                                        font.weight: Font.DemiBold
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: weekSection.modelData.focus
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: AppColors.secondaryText
                                        font.pixelSize: Typography.caption
                                    }
                                }
                                SymbolIcon {
                                    glyph: Symbols.glyph(weekSection.modelData.expanded ? "chevron.down" : "chevron.right")
                                    color: AppColors.secondaryText
                                }
                            }
                        }
                        Column {
                            width: parent.width
                            visible: weekSection.modelData.expanded
                            spacing: 12
                            Repeater {
                                model: weekSection.modelData.days
                                delegate: TrainingDayCard {
                                    width: column.width - 32
                                    page: root.model
                                }
                            }
                            CaptionText {
                                width: parent.width
                                visible: weekSection.modelData.coachNote.length > 0
                                text: weekSection.modelData.coachNote
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            visible: weekSection.modelData.divider
                            color: AppColors.cardOutline
                        }
                    }
                }
            }
        }

        SymbolLine {
            width: parent.width
            symbol: "exclamationmark.shield"
            text: "Bei Schmerz, Schwindel, Brustdruck oder ungewöhnlicher Atemnot Training abbrechen und Beschwerden professionell abklären."
        }
    }

    // The screen behind a sheet is dimmed and its bars give way, as under every other sheet: what
    // is read now is the sheet.
    SheetBackdrop {
        parent: root
        z: 10
        visible: root.model.adjustment.presented || root.model.checkin.presented
    }
    PlanAdjustmentSheet {
        parent: root
        width: Math.min(root.width - 32, 520)
        sheet: root.model.adjustment
    }
    CheckinSheet {
        parent: root
        width: Math.min(root.width - 32, 520)
        sheet: root.model.checkin
    }
    // The app's own question for the calendar permission, shown while it is open.
    CalendarAccessPromptDialog {
        parent: root
        feature: root.model.feature
    }

    // Asked before a week is deleted; any way of closing it leaves the plan untouched.
    ConfirmationPopup {
        parent: root
        visible: root.model.deletionPending
        title: "Aktuelle Trainingswoche löschen?"
        message: "Der aktive Wochenplan und seine Check-ins werden gelöscht. Messwerte und absolvierte Workouts bleiben erhalten; anschließend kannst du den Plan neu erstellen."
        confirmText: "Woche löschen"
        destructive: true
        onConfirmed: root.model.confirmDeleteWeek()
        onCancelled: root.model.cancelDeleteWeek()
    }
    // Asked before a new week replaces the running plan, which the server then ends.
    ConfirmationPopup {
        objectName: "replacementQuestion"
        parent: root
        visible: root.model.replacementPending
        title: "Laufenden Plan ersetzen?"
        message: root.model.replacementMessage
        confirmText: "Woche erstellen"
        onConfirmed: root.model.confirmGenerate()
        onCancelled: root.model.cancelGenerate()
    }
}
