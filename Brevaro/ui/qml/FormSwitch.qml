import QtQuick
import QtQuick.Controls

// A switch whose text wraps beside the indicator (Basic cuts a long one off with an ellipsis).
Switch {
    id: control

    contentItem: Label {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.palette.windowText
    }
}
