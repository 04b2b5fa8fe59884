import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Sleep

// The latest early-warning score: category, score, gauge, signals and the disclaimer.
HealthCard {
    id: root

    required property SleepViewModel page

    title: "Mögliche Schlafapnoe-Auffälligkeit"

    Item {
        width: parent.width
        implicitHeight: Math.max(category.implicitHeight, score.implicitHeight)
        Label {
            id: category
            anchors.left: parent.left
            anchors.right: score.left
            anchors.rightMargin: 8
            text: root.page.warningCategory
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Label {
            id: score
            anchors.right: parent.right
            anchors.baseline: category.baseline
            text: root.page.warningScore
            font.pixelSize: 22
            font.bold: true
            textFormat: Text.PlainText
        }
    }

    SleepEarlyWarningGauge {
        width: parent.width
        value: root.page.warningGauge
        accessibleName: root.page.warningGaugeName
    }

    SymbolLine {
        width: parent.width
        symbol: "waveform.path.ecg"
        text: root.page.warningSignals
    }

    CaptionText {
        width: parent.width
        text: "Experimentelles Frühwarnsystem: Die 0–100-Anzeige beschreibt nur den persönlichen Signaltrend. Sie ist keine klinische Schweregradskala, kein AHI und keine Diagnose. Bei auffälligem Trend oder Beschwerden bitte medizinisch abklären lassen."
    }
}
