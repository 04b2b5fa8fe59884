import QtQuick
import QtQuick.Controls
import Brevaro.App
import Brevaro.HealthPermission

// Hosts the health store's access page, the system dialog's stand-in, above everything the window
// shows (the sign-in screen, the tabs, their sheets and alerts). Modal, it takes the keys as well:
// nothing behind it answers while it shows, and only its own answer closes it.
Item {
    id: host

    implicitWidth: 390
    implicitHeight: 844

    Popup {
        objectName: "healthPermissionSheet"
        x: 0
        y: 0
        width: host.width
        height: host.height
        z: 100
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: true
        contentItem: HealthPermissionPage {
            permissions: AppEnvironment.shell.healthPermission
        }
    }
}
