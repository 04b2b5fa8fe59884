import QtQuick

// The dimmed screen behind a sheet: it takes every press, wheel and hover, so that the screen
// behind stays still, and a tap on it is reported (`tapped`). While it shows it leaves the sheet's
// mark with the screen's host (SheetMark): a sheet that dims its screen makes the screen's bars
// give way as well.
Rectangle {
    id: backdrop

    signal tapped

    anchors.fill: parent
    color: "#66000000"
    SheetMark { shown: backdrop.visible }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => { wheel.accepted = true }
        onClicked: backdrop.tapped()
    }
}
