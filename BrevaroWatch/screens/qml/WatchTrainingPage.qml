pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Watch
import QtQuick.Controls
import QtQuick.Layouts

// Page 1: the coming trainings.
Page {
    id: root

    required property WatchRootViewModel model

    implicitWidth: 208
    implicitHeight: 248
    title: "Training"
    header: Label {
        text: root.title
        font.pixelSize: 16
        font.bold: true
        padding: 6
    }

    Label {
        visible: !root.model.hasTraining
        padding: 6
        text: "Kein anstehendes Training"
        color: "#8e8e93"
    }
    ListView {
        anchors.fill: parent
        clip: true
        model: root.model.training
        delegate: ColumnLayout {
            id: entry
            required property string title
            required property string start
            required property string detail
            width: ListView.view.width
            spacing: 4
            Label {
                Layout.fillWidth: true
                leftPadding: 6
                text: entry.title
                font.pixelSize: 15
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: entry.start !== ""
                leftPadding: 6
                text: entry.start
                font.pixelSize: 12
                textFormat: Text.PlainText
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                leftPadding: 6
                bottomPadding: 6
                text: entry.detail
                font.pixelSize: 11
                color: "#8e8e93"
                textFormat: Text.PlainText
            }
        }
    }
}
