import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// Below splash and shield: sign-in or tabs, and over them what concerns the whole app.
Item {
    id: rootView

    readonly property RootViewModel model: AppEnvironment.shell.root

    implicitWidth: 390
    implicitHeight: 844

    // While a notice shows, the screens move down below it rather than under it.
    // Built behind the splash without holding up its first frame; should the splash go first,
    // the rest is built at once (a Loader finishes synchronously when asynchronous turns false).
    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        anchors.topMargin: notice.visible ? notice.height + 16 : 0
        focus: true
        asynchronous: AppEnvironment.shell.splash.showsSplash
        source: rootView.model.signedIn ? "qrc:/qt/qml/Brevaro/App/MainTabView.qml"
                                        : "qrc:/qt/qml/Brevaro/App/LoginView.qml"
    }

    Rectangle {
        visible: rootView.model.showsUpdateBanner
        width: parent.width
        height: bannerRow.implicitHeight + 20
        color: AppColors.cardSurface
        Row {
            id: bannerRow
            x: 16
            y: 10
            spacing: 12
            SymbolIcon { glyph: rootView.model.updateBannerGlyph; anchors.verticalCenter: parent.verticalCenter }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: rootView.model.updateBannerText
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
            }
            Button {
                text: rootView.model.updateButtonText
                font.bold: true
                onClicked: rootView.model.openDownloadPage()
            }
        }
    }

    Rectangle {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        visible: rootView.model.healthSyncNotice.length > 0
        width: noticeRow.implicitWidth + 28
        height: noticeRow.implicitHeight + 18
        radius: height / 2
        color: AppColors.cardSurface
        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 6
            SymbolIcon { glyph: rootView.model.healthSyncNoticeGlyph; color: AppColors.accentGreen }
            Label {
                text: rootView.model.healthSyncNotice
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
            }
        }
    }

    BusyIndicator {
        visible: rootView.model.showsLoadingIndicator
        running: visible
        width: 34
        height: 34
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 76
        Accessible.name: rootView.model.loadingIndicatorName
    }

    Rectangle {
        anchors.fill: parent
        visible: rootView.model.showsBusyOverlay
        color: Qt.rgba(0, 0, 0, 0.12)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
        Rectangle {
            anchors.centerIn: parent
            width: busyColumn.implicitWidth + 44
            height: busyColumn.implicitHeight + 44
            radius: 18
            color: AppColors.cardSurface
            Column {
                id: busyColumn
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: true }
                Label {
                    text: rootView.model.busyText
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                }
                // The browser does not tell when its page is closed: the wait ends here.
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: rootView.model.canEndBrowserWait
                    text: "Abbrechen"
                    onClicked: rootView.model.endBrowserWait()
                }
            }
        }
    }

    Popup {
        id: consent
        anchors.centerIn: parent
        width: Math.min(rootView.width - 32, 560)
        height: Math.min(rootView.height - 64, 620)
        modal: true
        // Takes the keys while open: Esc never reaches the screen behind it.
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: rootView.model.promptId.length > 0
        padding: 0
        // Only built when a consent is asked.
        contentItem: Loader {
            active: consent.visible
            sourceComponent: ConsentPrompt {}
        }
    }

    Dialog {
        id: alert
        anchors.centerIn: parent
        width: Math.min(rootView.width - 48, 420)
        modal: true
        // Takes the keys while open: Esc never reaches the screen behind it.
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: rootView.model.alertKind.length > 0
        title: rootView.model.alertTitle
        contentItem: Label {
            text: rootView.model.alertMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                visible: rootView.model.alertKind === "error"
                text: "OK"
                onClicked: rootView.model.acknowledgeError()
            }
            Button {
                visible: rootView.model.alertKind === "update"
                text: "Später"
                onClicked: rootView.model.postponeUpdate()
            }
            Button {
                visible: rootView.model.alertKind === "update"
                text: "Aktualisieren"
                onClicked: rootView.model.installUpdate()
            }
        }
    }
}
