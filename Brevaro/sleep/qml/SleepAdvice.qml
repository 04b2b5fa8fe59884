pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Ui

// General advice for better sleep.
Column {
    id: root

    spacing: 10

    Repeater {
        model: [
            { symbol: "clock.fill", text: "Möglichst konstante Schlaf- und Aufstehzeiten einhalten." },
            { symbol: "figure.cooldown", text: "Intensive Einheiten und große Mahlzeiten nicht direkt vor dem Schlaf planen." },
            { symbol: "chart.line.uptrend.xyaxis", text: "Trends über mehrere Nächte bewerten – einzelne Nächte sind selten aussagekräftig." }
        ]
        delegate: SymbolLine {
            required property var modelData
            width: root.width
            symbol: modelData.symbol
            text: modelData.text
            color: AppColors.primaryText
            pixelSize: Typography.subheadline
        }
    }
    CaptionText {
        width: parent.width
        text: "Diese Hinweise sind allgemeine Orientierung und keine medizinische Diagnose."
    }
}
