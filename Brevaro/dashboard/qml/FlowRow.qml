import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One line of the data-flow card: a source, an arrow and its destination (a node or a text).
Item {
    id: row

    required property var rowData

    implicitHeight: row.rowData.kind === "pair" ? Math.max(from.implicitHeight, to.implicitHeight)
                                                : (row.rowData.kind === "down" ? down.implicitHeight : 1)

    SymbolText {
        id: down
        visible: row.rowData.kind === "down"
        anchors.horizontalCenter: parent.horizontalCenter
        name: "arrow.down"
        color: AppColors.secondaryText
    }
    Rectangle {
        visible: row.rowData.kind === "divider"
        width: parent.width
        height: 1
        color: AppColors.cardOutline
    }
    FlowNode {
        id: from
        visible: row.rowData.kind === "pair"
        anchors.right: arrow.left
        anchors.rightMargin: 10
        node: row.rowData.from
    }
    SymbolText {
        id: arrow
        visible: row.rowData.kind === "pair"
        anchors.centerIn: parent
        name: "arrow.right"
        color: AppColors.secondaryText
    }
    FlowNode {
        id: to
        visible: row.rowData.kind === "pair" && row.rowData.toText.length === 0
        anchors.left: arrow.right
        anchors.leftMargin: 10
        node: row.rowData.to
    }
    Label {
        visible: row.rowData.kind === "pair" && !to.visible
        anchors.left: arrow.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - arrow.x - arrow.width - 10
        wrapMode: Text.Wrap
        text: row.rowData.toText
        font.pixelSize: Typography.caption
        color: AppColors.secondaryText
    }
}
