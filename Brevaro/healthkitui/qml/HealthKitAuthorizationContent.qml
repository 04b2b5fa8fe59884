pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.HealthKitUi

// The local Apple Health release, the account's sync master and the sync button.
ColumnLayout {
    id: section

    required property HealthKitAuthorizationModel model

    spacing: 12
    Component.onCompleted: section.model.appear()

    RowLayout {
        spacing: 10
        SymbolIcon {
            glyph: section.model.stateGlyph
            color: section.model.stateColor
            font.pixelSize: 22
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: section.model.headerTitle
                textFormat: Text.PlainText
                color: AppColors.primaryText
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
            }
            Label {
                text: section.model.stateLabel
                textFormat: Text.PlainText
                color: section.model.stateColor
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
            }
        }
        Item { Layout.fillWidth: true }
    }
    Label {
        Layout.fillWidth: true
        text: section.model.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.secondaryText
        font.pixelSize: Typography.footnote
    }
    Label {
        Layout.fillWidth: true
        visible: section.model.showsNewTypesNotice
        text: "iOS meldet neue oder noch nicht beantwortete HealthKit-Typen."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.warningOrange
        font.pixelSize: Typography.caption
    }
    Label {
        Layout.fillWidth: true
        visible: section.model.showsSettingsHint
        text: "Abgelehnte Datentypen kann iOS nicht erneut abfragen. Öffne die App-Einstellungen und prüfe dort den Health-Zugriff für Brevaro."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.secondaryText
        font.pixelSize: Typography.caption
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: section.model.showsMasterSection
        spacing: 8
        ComboBox {
            // As wide as its longest choice, so that neither the box nor its list cuts one.
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.fillWidth: true
            visible: section.model.hasDevices
            model: section.model.devices
            textRole: "label"
            currentIndex: section.model.masterIndex
            displayText: currentIndex < 0 ? "HealthKit-Sync-Master" : currentText
            Accessible.name: "HealthKit-Sync-Master"
            onActivated: index => section.model.chooseMaster(index)
        }
        Label {
            visible: section.model.isMasterDevice
            text: "Dieses Gerät ist HealthKit-Sync-Master"
            textFormat: Text.PlainText
            color: AppColors.accentGreen
            font.pixelSize: Typography.caption
        }
        Button {
            visible: !section.model.isMasterDevice
            enabled: !section.model.busy
            highlighted: true
            text: "Dieses Gerät als HealthKit-Master festlegen"
            onClicked: section.model.confirmMaster()
        }
        Label {
            Layout.fillWidth: true
            text: "Auch ein neu installiertes oder derzeit nicht aktives Gerät kann die Master-Rolle übernehmen."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.caption
        }
    }
    Label {
        Layout.fillWidth: true
        visible: section.model.backgroundDeliveryError.length > 0
        text: section.model.backgroundDeliveryError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.warningOrange
        font.pixelSize: Typography.caption
    }
    Label {
        Layout.fillWidth: true
        visible: section.model.connectionError.length > 0
        text: section.model.connectionError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.warningOrange
        font.pixelSize: Typography.footnote
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Label {
            visible: section.model.primaryKind === "demo"
            // Wraps rather than running past the card on a narrow screen.
            width: Math.min(implicitWidth, parent.width)
            wrapMode: Text.Wrap
            text: "In der Demo schreibgeschützt"
            textFormat: Text.PlainText
            color: AppColors.secondaryText
            font.pixelSize: Typography.caption
        }
        Label {
            visible: section.model.primaryKind === "notMaster"
            // Wraps rather than running past the card on a narrow screen.
            width: Math.min(implicitWidth, parent.width)
            wrapMode: Text.Wrap
            text: "Freigabe und Sync erfolgen auf dem ausgewählten Master-Gerät"
            textFormat: Text.PlainText
            color: AppColors.secondaryText
            font.pixelSize: Typography.caption
        }
        Button {
            visible: section.model.primaryKind === "release"
            enabled: section.model.releaseButtonEnabled
            highlighted: true
            text: section.model.releaseButtonText
            onClicked: section.model.requestAuthorization()
        }
        Button {
            visible: section.model.showsSettingsButton
            enabled: !section.model.busy
            text: "HealthKit-Berechtigungen verwalten"
            onClicked: section.model.openSettings()
        }
        Button {
            visible: section.model.showsSyncButton
            enabled: !section.model.busy
            highlighted: true
            text: "Jetzt synchronisieren"
            onClicked: section.model.sync()
        }
    }
    Label {
        objectName: "actionNote"
        Layout.fillWidth: true
        visible: text.length > 0
        text: section.model.actionNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.secondaryText
        font.pixelSize: Typography.caption
    }
    Label {
        visible: section.model.transferText.length > 0
        text: section.model.transferText
        textFormat: Text.PlainText
        color: AppColors.secondaryText
        font.pixelSize: Typography.caption
    }
    Label {
        Layout.fillWidth: true
        visible: section.model.progressText.length > 0
        text: section.model.progressText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.warningOrange
        font.pixelSize: Typography.caption
    }
}
