pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.App

// The signed-in home: five tabs, the selected one kept across starts.
Page {
    id: home

    readonly property MainTabModel tabs: AppEnvironment.shell.tabs

    implicitWidth: 390
    implicitHeight: 844
    Component.onCompleted: home.tabs.normalizeSelection()

    StackLayout {
        anchors.fill: parent
        currentIndex: home.tabs.selectedIndex
        Repeater {
            model: home.tabs.tabs
            delegate: ScreenHost {
                required property var modelData
                screenId: modelData.tag
            }
        }
    }
    footer: TabBar {
        id: bar
        Component.onCompleted: bar.currentIndex = home.tabs.selectedIndex
        onCurrentIndexChanged: home.tabs.selectedIndex = bar.currentIndex
        Repeater {
            model: home.tabs.tabs
            delegate: TabButton {
                id: tab
                required property var modelData
                Accessible.name: tab.modelData.label
                contentItem: Column {
                    spacing: 2
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: tab.modelData.glyph
                        color: tab.checked ? AppColors.accentGreen : AppColors.secondaryText
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.modelData.label
                        textFormat: Text.PlainText
                        color: tab.checked ? AppColors.accentGreen : AppColors.secondaryText
                        font.pixelSize: Typography.caption2
                    }
                }
            }
        }
    }
}
