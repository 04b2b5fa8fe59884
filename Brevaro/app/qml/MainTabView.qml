pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// The signed-in home: five tabs, each with its own navigation stack, the selected one kept across
// starts. Tapping the selected tab again takes its stack back to its root.
Page {
    id: home

    readonly property MainTabModel tabs: AppEnvironment.shell.tabs

    implicitWidth: 390
    implicitHeight: 844
    focus: true
    Component.onCompleted: home.tabs.normalizeSelection()
    // Keys reach here only when no sheet or dialog took them.
    Keys.onPressed: event => event.accepted = home.tabs.backKey(event.key, event.modifiers)

    // Each stack shows itself while its tab is selected. Not a StackLayout: built behind the splash
    // (asynchronously, a returning user's start), it shows its first child whatever the index,
    // so a restored "Mehr" or "Fitness" tab stayed blank.
    Item {
        anchors.fill: parent
        Repeater {
            model: home.tabs.tabs
            delegate: NavigationStack {
                required property int index
                required property string tag
                anchors.fill: parent
                rootScreen: tag
                selected: index === home.tabs.selectedIndex
                visible: selected
            }
        }
    }
    footer: TabBar {
        id: bar
        currentIndex: home.tabs.selectedIndex
        // Basic draws unselected tabs on Dark (the accent green) in BrightText.
        palette.dark: AppColors.pageBackground
        palette.brightText: AppColors.secondaryText
        Repeater {
            model: home.tabs.tabs
            delegate: TabButton {
                id: tab
                required property int index
                required property string tag
                required property string label
                required property string glyph
                objectName: "tab-" + tab.tag
                Accessible.name: tab.label
                // The model decides: select, or back to the root of the selected tab.
                checkable: false
                checked: tab.index === home.tabs.selectedIndex
                onClicked: home.tabs.activate(tab.index)
                contentItem: Column {
                    spacing: 2
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: tab.glyph
                        color: tab.checked ? AppColors.accentGreen : AppColors.secondaryText
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.label
                        textFormat: Text.PlainText
                        color: tab.checked ? AppColors.accentGreen : AppColors.secondaryText
                        font.pixelSize: Typography.caption2
                    }
                }
            }
        }
    }
}
