import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brevaro.Ui
import Brevaro.Dashboard

// The zoomable history of one metric. Tap, drag or point to pick a value; the wheel scrolls the
// page as everywhere else, with Ctrl held it zooms; a sideways swipe or a drag with Shift scrolls
// the chart; keys: + and − zoom, arrows scroll, Home shows it all, up and down step through the
// values.
Column {
    id: root

    required property InteractiveMetricDetailChartModel chart

    spacing: 10

    Row {
        spacing: 8
        Button {
            text: "Vergrößern"
            font.pixelSize: Typography.caption
            onClicked: root.chart.zoomIn()
        }
        Button {
            text: "Verkleinern"
            font.pixelSize: Typography.caption
            onClicked: root.chart.zoomOut()
        }
        Button {
            text: "Gesamt"
            font.pixelSize: Typography.caption
            onClicked: root.chart.showWholeRange()
        }
    }

    ChartEmptyNotice {
        visible: root.chart.empty
        width: root.width
        height: 230
        symbol: root.chart.emptySymbol
        title: root.chart.emptyTitle
        description: root.chart.emptyDescription
    }

    Item {
        id: plotArea
        objectName: "plotArea"
        visible: !root.chart.empty
        width: root.width
        height: 280
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.Chart
        Accessible.name: root.chart.accessibleName
        Keys.onPressed: (event) => { event.accepted = root.chart.key(event.key) }

        Binding {
            target: root.chart
            property: "size"
            value: Qt.size(plotArea.width, plotArea.height)
        }
        ChartAxes {
            anchors.fill: parent
            chart: root.chart
        }
        Item {
            x: root.chart.clipRect.x
            y: root.chart.clipRect.y
            width: root.chart.clipRect.width
            height: root.chart.clipRect.height
            clip: true

            Shape {
                x: -parent.x
                y: -parent.y
                width: plotArea.width
                height: plotArea.height
                ShapePath {
                    strokeWidth: -1
                    strokeColor: "transparent"
                    fillColor: root.chart.bandColor
                    PathSvg { path: root.chart.bandPath }
                }
                ShapePath {
                    strokeWidth: -1
                    strokeColor: "transparent"
                    fillGradient: LinearGradient {
                        x1: 0
                        y1: root.chart.plotRect.y
                        x2: 0
                        y2: root.chart.baselineY
                        GradientStop { position: 0; color: root.chart.areaTopColor }
                        GradientStop { position: 1; color: root.chart.areaBottomColor }
                    }
                    PathSvg { path: root.chart.areaPath }
                }
            }
            PathPieces {
                x: -parent.x
                y: -parent.y
                width: plotArea.width
                height: plotArea.height
                paths: root.chart.linePieces
                strokeColor: root.chart.tint
                strokeWidth: 2.5
            }
            PathPieces {
                x: -parent.x
                y: -parent.y
                width: plotArea.width
                height: plotArea.height
                paths: root.chart.dotPieces
                fillColor: root.chart.tint
            }
        }
        Shape {
            visible: root.chart.hasSelection
            anchors.fill: parent
            ShapePath {
                strokeColor: AppColors.warningOrange
                strokeWidth: 1.5
                strokeStyle: ShapePath.DashLine
                dashPattern: [4 / 1.5, 3 / 1.5]
                capStyle: ShapePath.FlatCap
                startX: root.chart.selectionX
                startY: root.chart.plotRect.y
                PathLine { x: root.chart.selectionX; y: root.chart.plotRect.y + root.chart.plotRect.height }
            }
        }
        Rectangle {
            id: callout
            visible: root.chart.hasSelection
            width: calloutColumn.implicitWidth + 14
            height: calloutColumn.implicitHeight + 14
            // Inside the plot, clear of the axis labels beside and below it.
            x: Math.max(root.chart.plotRect.x,
                        Math.min(root.chart.plotRect.x + root.chart.plotRect.width - width, root.chart.selectionX - width / 2))
            y: root.chart.plotRect.y
            radius: 8
            color: AppColors.dark ? "#ee2c2c2e" : "#eef4f4f6"
            border.color: AppColors.cardOutline
            Column {
                id: calloutColumn
                x: 7
                y: 7
                spacing: 2
                Label {
                    text: root.chart.selectionValue
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption
                    font.bold: true
                    color: AppColors.primaryText
                }
                Label {
                    text: root.chart.selectionDate
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption2
                    color: AppColors.primaryText
                }
                Label {
                    text: root.chart.selectionNote
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption2
                    color: AppColors.secondaryText
                }
            }
        }

        TapHandler {
            onTapped: (eventPoint) => {
                plotArea.forceActiveFocus()
                root.chart.selectAt(eventPoint.position.x)
            }
        }
        DragHandler {
            target: null
            acceptedModifiers: Qt.NoModifier
            xAxis.enabled: true
            yAxis.enabled: false
            onCentroidChanged: if (active) root.chart.selectAt(centroid.position.x)
        }
        DragHandler {
            id: scrollDrag
            target: null
            acceptedModifiers: Qt.ShiftModifier
            yAxis.enabled: false
            property real lastX: 0
            onActiveChanged: lastX = centroid.position.x
            onCentroidChanged: {
                if (!active)
                    return
                root.chart.scrollByPixels(lastX - centroid.position.x)
                lastX = centroid.position.x
            }
        }
        HoverHandler {
            onPointChanged: if (hovered) root.chart.selectAt(point.position.x)
        }
        // Only with Ctrl: a plain wheel goes on to the page around the chart.
        WheelHandler {
            target: null
            acceptedModifiers: Qt.ControlModifier
            onWheel: (event) => root.chart.zoomByWheel(event.angleDelta.y)
        }
        // Sideways only; the page, which scrolls up and down, still takes the rest of a swipe.
        WheelHandler {
            target: null
            orientation: Qt.Horizontal
            acceptedModifiers: Qt.NoModifier
            blocking: false
            onWheel: (event) => root.chart.scrollByWheel(event.angleDelta.x, event.pixelDelta.x)
        }
    }

    Label {
        visible: !root.chart.empty && !root.chart.hasSelection
        width: root.width
        wrapMode: Text.Wrap
        text: root.chart.hint
        font.pixelSize: Typography.caption
        color: AppColors.secondaryText
    }
    Item {
        visible: root.chart.hasSelection
        width: root.width
        height: readoutValue.implicitHeight
        Label {
            id: readoutValue
            text: root.chart.selectionValue
            textFormat: Text.PlainText
            font.pixelSize: Typography.headline
        }
        Label {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - readoutValue.width - 12
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: root.chart.readoutDetail
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            color: AppColors.secondaryText
        }
    }
}
