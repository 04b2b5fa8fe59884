import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.HealthPermission

// Stands in for the system's access dialog: one switch per data type and direction.
Page {
    id: page
    required property HealthPermissionModel permissions

    title: page.permissions.title

    header: Label {
        text: page.permissions.title
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 20
        padding: 16
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: page.permissions.explanation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        Button {
            text: page.permissions.allowAllText
            flat: true
            onClicked: page.permissions.toggleAll()
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.permissions
            section.property: "section"
            section.delegate: Label {
                required property string section
                text: section
                textFormat: Text.PlainText
                font.bold: true
                topPadding: 12
                bottomPadding: 4
            }
            delegate: SwitchDelegate {
                id: row
                required property var model
                required property string name
                required property bool allowed
                width: ListView.view.width
                text: row.name
                checked: row.allowed
                // Goes back through the model, which tells the store when the page is confirmed.
                onToggled: row.model.allowed = row.checked
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                text: page.permissions.cancelText
                onClicked: page.permissions.cancel()
            }
            Button {
                Layout.fillWidth: true
                text: page.permissions.confirmText
                highlighted: true
                onClicked: page.permissions.confirm()
            }
        }
    }
}
