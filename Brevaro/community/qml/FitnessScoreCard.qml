import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brevaro.Ui
import Brevaro.Community

// The own score: the ring and the summary beside it.
HealthCard {
    id: card

    required property FitnessViewModel model

    Row {
        spacing: 22
        Item {
            width: 104
            height: 104
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: Qt.rgba(AppColors.accentGreen.r, AppColors.accentGreen.g, AppColors.accentGreen.b, 0.15)
                    strokeWidth: 12
                    fillColor: "transparent"
                    PathAngleArc { centerX: 52; centerY: 52; radiusX: 46; radiusY: 46; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: AppColors.accentGreen
                    strokeWidth: card.model.scoreFraction > 0 ? 12 : 0
                    capStyle: ShapePath.RoundCap
                    fillColor: "transparent"
                    PathAngleArc { centerX: 52; centerY: 52; radiusX: 46; radiusY: 46; startAngle: -90; sweepAngle: 360 * card.model.scoreFraction }
                }
            }
            Label {
                anchors.centerIn: parent
                text: card.model.score
                font.pixelSize: 34
                font.bold: true
                color: AppColors.primaryText
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: card.width - 32 - 104 - 22
            spacing: 7
            Label {
                text: "EIGENER FITNESS SCORE"
                font.pixelSize: Typography.caption
                font.bold: true
                color: AppColors.accentGreen
            }
            Label {
                text: card.model.rankLine
                font.bold: true
                color: AppColors.primaryText
            }
            CaptionText { text: card.model.coverageLine }
            SymbolLine {
                visible: card.model.provisional
                width: parent.width
                symbol: "arrow.triangle.2.circlepath"
                text: "Vorläufig – Historienimport läuft"
                color: AppColors.warningOrange
            }
            SymbolLine {
                width: parent.width
                symbol: card.model.participationSymbol
                text: card.model.participationText
            }
        }
    }
}
