pragma ComponentBehavior: Bound

import QtQuick
import Brevaro.Ui

// Grid lines and labels of a chart's axis marks, as its model placed them.
Item {
    id: axes

    required property ChartModel chart

    Repeater {
        model: axes.chart.yMarks
        delegate: Item {
            id: yMark
            required property var modelData
            Rectangle {
                x: axes.chart.plotRect.x
                y: yMark.modelData.position - 0.5
                width: axes.chart.plotRect.width
                height: 1
                color: AppColors.gridLine
            }
            Text {
                x: yMark.modelData.labelX
                y: yMark.modelData.labelY
                width: yMark.modelData.labelWidth
                text: yMark.modelData.label
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                font: axes.chart.labelFont
                color: AppColors.secondaryText
            }
        }
    }
    Repeater {
        model: axes.chart.xMarks
        delegate: Item {
            id: xMark
            required property var modelData
            Rectangle {
                x: xMark.modelData.position - 0.5
                y: axes.chart.plotRect.y
                width: 1
                height: axes.chart.plotRect.height
                color: AppColors.gridLine
            }
            Text {
                x: xMark.modelData.labelX
                y: xMark.modelData.labelY
                text: xMark.modelData.label
                textFormat: Text.PlainText
                font: axes.chart.labelFont
                color: AppColors.secondaryText
            }
        }
    }
}
