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
    // The status colours' ink a shade darker on light backgrounds, where orange on its tint is hard to read.
    color: AppColors.dark ? StatusLabels.color(code) : Qt.darker(StatusLabels.color(code), 1.45)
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
