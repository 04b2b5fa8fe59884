import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// One line of the data-flow card: a source, an arrow and its destination (a node or a text).
Item {
    id: row

    // The roles of a data-flow line (ConnectorsViewModel.flowRows).
    required property string kind
    required property string fromSymbol
    required property string fromTitle
    required property string toSymbol
    required property string toTitle
    required property string toText

    implicitHeight: row.kind === "pair" ? Math.max(from.implicitHeight, to.implicitHeight)
                                                : (row.kind === "down" ? down.implicitHeight : 1)

    SymbolText {
        id: down
        visible: row.kind === "down"
        anchors.horizontalCenter: parent.horizontalCenter
        name: "arrow.down"
        color: AppColors.secondaryText
    }
    Rectangle {
        visible: row.kind === "divider"
        width: parent.width
        height: 1
        color: AppColors.cardOutline
    }
    FlowNode {
        id: from
        visible: row.kind === "pair"
        anchors.right: arrow.left
        anchors.rightMargin: 10
        symbolName: row.fromSymbol
        title: row.fromTitle
    }
    SymbolText {
        id: arrow
        visible: row.kind === "pair"
        anchors.centerIn: parent
        name: "arrow.right"
        color: AppColors.secondaryText
    }
    FlowNode {
        id: to
        visible: row.kind === "pair" && row.toText.length === 0
        anchors.left: arrow.right
        anchors.leftMargin: 10
        symbolName: row.toSymbol
        title: row.toTitle
    }
    Label {
        visible: row.kind === "pair" && !to.visible
        anchors.left: arrow.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - arrow.x - arrow.width - 10
        wrapMode: Text.Wrap
        text: row.toText
        font.pixelSize: Typography.caption
        color: AppColors.secondaryText
    }
}
