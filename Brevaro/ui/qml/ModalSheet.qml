import QtQuick

// A form sheet over the screen while `sheet` is set: the file `component` made with the sheet's
// view-model as its required property `sheet`, so a screen can show a sheet of another feature
// without knowing its type. Esc and a tap on the dimmed screen ask to close it.
Item {
    id: host

    property QtObject sheet: null
    property url component
    signal closeRequested

    anchors.fill: parent
    visible: host.sheet !== null
    z: 10
    onVisibleChanged: if (visible) host.forceActiveFocus()
    onSheetChanged: host.load()
    onComponentChanged: host.load()
    Component.onCompleted: host.load()
    Keys.onEscapePressed: host.closeRequested()

    // The form goes before its view-model does: the screen clears `sheet` first.
    function load() {
        if (host.sheet === null)
            form.source = ""
        else
            form.setSource(host.component, { sheet: host.sheet })
    }

    SheetBackdrop {
        onTapped: host.closeRequested()
    }
    Flickable {
        id: scroll
        y: 24
        width: host.width
        height: host.height - 24
        contentHeight: form.height
        clip: true
        Loader {
            id: form
            objectName: "modalSheet"
            width: scroll.width
        }
    }
}
