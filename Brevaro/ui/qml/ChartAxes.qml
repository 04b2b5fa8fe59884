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
            required property real position
            required property string label
            required property real labelX
            required property real labelY
            required property real labelWidth
            Rectangle {
                x: axes.chart.plotRect.x
                y: yMark.position - 0.5
                width: axes.chart.plotRect.width
                height: 1
                color: AppColors.gridLine
            }
            Text {
                x: yMark.labelX
                y: yMark.labelY
                width: yMark.labelWidth
                text: yMark.label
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
            required property real position
            required property string label
            required property real labelX
            required property real labelY
            required property real labelWidth
            Rectangle {
                x: xMark.position - 0.5
                y: axes.chart.plotRect.y
                width: 1
                height: axes.chart.plotRect.height
                color: AppColors.gridLine
            }
            Text {
                x: xMark.labelX
                y: xMark.labelY
                text: xMark.label
                textFormat: Text.PlainText
                font: axes.chart.labelFont
                color: AppColors.secondaryText
            }
        }
    }
}
