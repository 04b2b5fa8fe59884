import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// A station of the data flow: its symbol over its name.
Rectangle {
    id: node

    property var node

    implicitWidth: Math.max(symbol.implicitWidth, title.implicitWidth) + 20
    implicitHeight: symbol.implicitHeight + title.implicitHeight + 26
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: DashboardStyle.groupedBackground

    SymbolText {
        id: symbol
        y: 10
        anchors.horizontalCenter: parent.horizontalCenter
        name: node.node.symbol ?? ""
        font.pixelSize: 20
    }
    Label {
        id: title
        anchors.top: symbol.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        text: node.node.title ?? ""
        font.pixelSize: Typography.caption
        font.weight: Font.DemiBold
    }
}
