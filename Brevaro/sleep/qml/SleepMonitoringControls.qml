import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Sleep

// The monitor's state, the start/stop button and its error and upload lines.
Column {
    id: root

    required property SleepMonitoringControlsModel controls

    spacing: 10

    SymbolLine {
        width: parent.width
        symbol: root.controls.statusSymbol
        text: root.controls.statusText
        color: root.controls.monitoring ? AppColors.accentGreen : AppColors.secondaryText
        pixelSize: Typography.subheadline
    }
    Button {
        text: root.controls.buttonTitle
        enabled: root.controls.buttonEnabled
        highlighted: true
        onClicked: root.controls.toggle()
    }
    CaptionText {
        objectName: "monitoringNote"
        width: parent.width
        visible: text !== ""
        text: root.controls.actionNote
    }
    CaptionText {
        width: parent.width
        visible: text !== ""
        text: root.controls.profileHint
    }
    SymbolLine {
        width: parent.width
        visible: root.controls.errorLine !== ""
        symbol: "exclamationmark.triangle"
        text: root.controls.errorLine
        color: "#ff9500"
    }
    SymbolLine {
        width: parent.width
        visible: root.controls.uploadLine !== ""
        symbol: "arrow.triangle.2.circlepath"
        text: root.controls.uploadLine
    }
    SymbolLine {
        width: parent.width
        visible: root.controls.uploadErrorLine !== ""
        symbol: "exclamationmark.triangle"
        text: root.controls.uploadErrorLine
        color: "#ff9500"
    }
}
