import QtQuick
import Brevaro.Ui

// General advice for better sleep.
Column {
    id: root

    spacing: 10

    SymbolLine {
        width: root.width
        symbol: "clock.fill"
        text: "Möglichst konstante Schlaf- und Aufstehzeiten einhalten."
        color: AppColors.primaryText
        pixelSize: Typography.subheadline
    }
    SymbolLine {
        width: root.width
        symbol: "figure.cooldown"
        text: "Intensive Einheiten und große Mahlzeiten nicht direkt vor dem Schlaf planen."
        color: AppColors.primaryText
        pixelSize: Typography.subheadline
    }
    SymbolLine {
        width: root.width
        symbol: "chart.line.uptrend.xyaxis"
        text: "Trends über mehrere Nächte bewerten – einzelne Nächte sind selten aussagekräftig."
        color: AppColors.primaryText
        pixelSize: Typography.subheadline
    }
    CaptionText {
        width: parent.width
        text: "Diese Hinweise sind allgemeine Orientierung und keine medizinische Diagnose."
    }
}
