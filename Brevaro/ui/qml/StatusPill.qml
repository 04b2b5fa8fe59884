import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A server status code as a German word in a tinted capsule.
Label {
    id: pill

    // The server's code, e.g. "syncing".
    property string code

    text: StatusLabels.label(code)
    textFormat: Text.PlainText
    color: StatusLabels.color(code)
    font.pixelSize: Typography.caption
    font.weight: Font.DemiBold
    leftPadding: 9
    rightPadding: 9
    topPadding: 5
    bottomPadding: 5
    background: Rectangle {
        radius: height / 2
        color: StatusLabels.background(pill.code)
    }
}
