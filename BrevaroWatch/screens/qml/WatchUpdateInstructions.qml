import QtQuick
import Brevaro.Watch
import QtQuick.Controls
import QtQuick.Layouts

// The sheet that explains how the watch program is updated.
Popup {
    id: sheet

    required property WatchAppViewModel app

    x: 0
    y: 0
    width: parent ? parent.width : 208
    height: parent ? parent.height : 248
    modal: true
    visible: sheet.app.showsInstructions
    onClosed: sheet.app.closeInstructions()

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Am iPhone aktualisieren"
                font.bold: true
                font.pixelSize: 15
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Öffne Brevaro auf deinem iPhone und wähle beim Update-Hinweis ‚Aktualisieren‘. Installiere anschließend die Watch-App über die Watch-App auf dem iPhone."
                wrapMode: Text.Wrap
                font.pixelSize: 12
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.app.installLine
                wrapMode: Text.Wrap
                font.pixelSize: 11
                textFormat: Text.PlainText
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: "Fertig"
                onClicked: sheet.app.closeInstructions()
            }
        }
    }
}
