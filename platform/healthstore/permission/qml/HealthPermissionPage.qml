import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.HealthPermission

// Stands in for the system's access dialog: the app that asks, one switch per data type and
// direction, the "all" switch and the answer. Only an answer closes it, as the system's own.
Page {
    id: page
    required property HealthPermissionModel permissions

    implicitWidth: 390
    implicitHeight: 844
    title: page.permissions.title

    header: Pane {
        padding: 16
        bottomPadding: 8
        background: Rectangle { color: page.palette.window }
        contentItem: ColumnLayout {
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: page.permissions.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
                font.pixelSize: 22
            }
            Label {
                Layout.fillWidth: true
                text: page.permissions.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
            }
            SwitchDelegate {
                objectName: "allowAll"
                Layout.fillWidth: true
                leftPadding: 0
                rightPadding: 0
                text: page.permissions.allText
                font.bold: true
                checked: page.permissions.allAllowed
                onToggled: page.permissions.setAllAllowed(checked)
            }
        }
    }

    ListView {
        id: list
        objectName: "permissionRows"
        anchors.fill: parent
        clip: true
        model: page.permissions
        // Rows are made as they scroll in, never ahead in the background: an answered request
        // empties the list at once, and rows still being made for it would be cancelled past its end.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        section.property: "section"
        // The heading of the rows in view stays at the top: scrolled far, the user still sees
        // whether a switch allows reading or writing.
        section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
        section.delegate: Label {
            id: heading
            required property string section
            width: ListView.view.width
            text: section
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
            font.pixelSize: 13
            leftPadding: 16
            rightPadding: 16
            topPadding: 16
            bottomPadding: 4
            background: Rectangle { color: heading.palette.window }
        }
        delegate: SwitchDelegate {
            id: row
            required property var model
            required property string name
            required property bool allowed
            width: ListView.view.width
            leftPadding: 16
            rightPadding: 16
            text: row.name
            checked: row.allowed
            // Back through the model, which tells the store once the page is answered.
            onToggled: row.model.allowed = row.checked
        }
    }

    footer: Pane {
        padding: 16
        background: Rectangle { color: page.palette.window }
        contentItem: RowLayout {
            spacing: 12
            Button {
                objectName: "refuseAccess"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: page.permissions.showsRefuse
                text: page.permissions.refuseText
                onClicked: page.permissions.refuse()
            }
            Button {
                objectName: "confirmAccess"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: page.permissions.confirmText
                highlighted: true
                onClicked: page.permissions.confirm()
            }
        }
    }
}
