import QtQuick
import Brevaro.Watch
import QtQuick.Controls

// "Aktualisierung verfügbar": goes away only through its buttons.
Dialog {
    id: alert

    required property WatchAppViewModel app

    anchors.centerIn: parent
    width: parent ? parent.width - 16 : 192
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: alert.app.showsUpdateAlert
    title: "Aktualisierung verfügbar"

    contentItem: Label {
        text: alert.app.updateMessage
        wrapMode: Text.Wrap
        font.pixelSize: 12
        textFormat: Text.PlainText
    }
    footer: DialogButtonBox {
        Button {
            text: "Aktualisieren"
            onClicked: alert.app.acceptUpdate()
        }
        Button {
            text: "Später"
            onClicked: alert.app.postponeUpdate()
        }
    }
}
