import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Dashboard

// A station of the data flow: its symbol over its name.
Rectangle {
    id: node

    property string symbolName
    property string title

    implicitWidth: Math.max(symbolText.implicitWidth, titleText.implicitWidth) + 20
    implicitHeight: symbolText.implicitHeight + titleText.implicitHeight + 26
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: DashboardStyle.groupedBackground

    SymbolText {
        id: symbolText
        y: 10
        anchors.horizontalCenter: parent.horizontalCenter
        name: node.symbolName
        font.pixelSize: 20
    }
    Label {
        id: titleText
        anchors.top: symbolText.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        text: node.title
        font.pixelSize: Typography.caption
        font.weight: Font.DemiBold
    }
}
