pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Training

// One planned session of a week: title, length and intensity, the planned start, the
// instructions and the button that opens the check-in sheet.
Rectangle {
    id: card

    // A TrainingDayRow of the plan list.
    required property var modelData
    required property TrainingViewModel page

    implicitHeight: content.implicitHeight + 24
    radius: 14
    color: AppColors.cardSurface
    border.color: AppColors.cardOutline

    Column {
        id: content
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        RowLayout {
            width: parent.width
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.heading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                }
                Label {
                    text: card.modelData.detail
                    textFormat: Text.PlainText
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                }
                Label {
                    visible: card.modelData.scheduled.length > 0
                    text: card.modelData.scheduled
                    textFormat: Text.PlainText
                    color: AppColors.accentGreen
                    font.pixelSize: Typography.caption
                    font.weight: Font.DemiBold
                }
            }
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                glyph: Symbols.glyph(card.modelData.checkSymbol)
                color: card.modelData.checkedIn ? AppColors.accentGreen : AppColors.secondaryText
            }
        }
        Repeater {
            model: card.modelData.instructions
            delegate: SymbolLine {
                required property string modelData
                width: content.width
                symbol: "smallcircle.filled.circle"
                text: modelData
                color: AppColors.primaryText
            }
        }
        TintedButton {
            text: card.modelData.buttonText
            tint: AppColors.accentGreen
            onClicked: card.page.openCheckin(card.modelData.reference)
        }
    }
}
