import QtQuick
import Brevaro.Ui
import Brevaro.Dashboard

// A battery on its side with its pole; the charge fills the body by the level.
Row {
    id: battery

    property real level
    property bool compact

    readonly property real bodyWidth: compact ? 28 : 48
    readonly property real bodyHeight: compact ? 14 : 24

    spacing: 2
    Accessible.role: Accessible.Indicator
    Accessible.name: DashboardStyle.batteryName(level)

    Item {
        width: battery.bodyWidth
        height: battery.bodyHeight

        Rectangle {
            anchors.fill: parent
            radius: battery.compact ? 3 : 5
            color: "transparent"
            border.width: 1.5
            border.color: AppColors.secondaryText
        }
        Rectangle {
            x: 2
            y: 2
            width: (battery.bodyWidth - 4) * DashboardStyle.batteryFill(battery.level)
            height: battery.bodyHeight - 4
            radius: battery.compact ? 2 : 4
            color: DashboardStyle.batteryColor(battery.level)
        }
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: battery.compact ? 2 : 3
        height: battery.compact ? 7 : 12
        radius: width / 2
        color: AppColors.secondaryText
    }
}
