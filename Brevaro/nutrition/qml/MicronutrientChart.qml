pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// Today's micronutrients as horizontal bars, one per nutrient, the amount at the bar's end.
Item {
    id: chart

    required property var bars

    Accessible.role: Accessible.Chart
    Accessible.name: "Mikronährstoffe heute"

    Column {
        width: chart.width
        spacing: 6
        Repeater {
            model: chart.bars
            delegate: Item {
                id: bar
                required property string label
                required property string amountText
                required property double fraction
                width: chart.width
                height: 36
                Accessible.role: Accessible.StaticText
                Accessible.name: bar.label + ": " + bar.amountText
                Label {
                    id: name
                    width: 120
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppColors.secondaryText
                    font.pixelSize: Typography.caption
                }
                Rectangle {
                    id: fill
                    x: name.width + 8
                    anchors.verticalCenter: parent.verticalCenter
                    height: 22
                    radius: 5
                    width: Math.max(2, (bar.width - name.width - 8 - amount.implicitWidth - 8) * bar.fraction)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.lighter(AppColors.accentMint, 1.15) }
                        GradientStop { position: 1; color: AppColors.accentMint }
                    }
                }
                Label {
                    id: amount
                    x: fill.x + fill.width + 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.amountText
                    textFormat: Text.PlainText
                    color: AppColors.primaryText
                    font.pixelSize: Typography.caption2
                }
            }
        }
    }
}
