import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One line of the data-flow card: a source, an arrow and its destination (a node or a text).
Item {
    id: row

    required property var rowData

    implicitHeight: Math.max(from.implicitHeight, to.implicitHeight)

    FlowNode {
        id: from
        anchors.right: arrow.left
        anchors.rightMargin: 10
        node: row.rowData.from
    }
    SymbolText {
        id: arrow
        anchors.centerIn: parent
        name: "arrow.right"
        color: AppColors.secondaryText
    }
    FlowNode {
        id: to
        visible: row.rowData.toText.length === 0
        anchors.left: arrow.right
        anchors.leftMargin: 10
        node: row.rowData.to
    }
    Label {
        visible: !to.visible
        anchors.left: arrow.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.rowData.toText
        font.pixelSize: Typography.caption
        color: AppColors.secondaryText
    }
}
