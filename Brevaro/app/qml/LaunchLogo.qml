import QtQuick
import Brevaro.Ui

// The product's mark: a pulse line in a ring, drawn at any size. Drawn rather than taken from the
// icon font, so the splash's first frame does not wait for that font to load.
Item {
    id: logo

    implicitWidth: 190
    implicitHeight: 190
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppColors.accentGreen
    }
    Rectangle {
        anchors.centerIn: parent
        width: parent.width * 0.74
        height: width
        radius: width / 2
        color: AppColors.launchNavy
    }
    Item {
        id: pulse

        // The line's corners, as fractions of the inner disc: flat, a small rise, the beat, flat.
        readonly property var corners: [[0.14, 0.54], [0.36, 0.54], [0.43, 0.44], [0.5, 0.7], [0.58, 0.28],
                                        [0.65, 0.54], [0.86, 0.54]]
        // One rounded bar per stretch between two corners, turned about its first corner.
        readonly property var stretches: {
            const thickness = Math.max(2, pulse.width * 0.065);
            const list = [];
            for (let i = 0; i + 1 < pulse.corners.length; ++i) {
                const fromX = pulse.corners[i][0] * pulse.width;
                const fromY = pulse.corners[i][1] * pulse.height;
                const toX = pulse.corners[i + 1][0] * pulse.width;
                const toY = pulse.corners[i + 1][1] * pulse.height;
                list.push({ x: fromX, y: fromY, thickness: thickness,
                            length: Math.hypot(toX - fromX, toY - fromY),
                            angle: Math.atan2(toY - fromY, toX - fromX) * 180 / Math.PI });
            }
            return list;
        }

        anchors.centerIn: parent
        width: parent.width * 0.74
        height: width

        Repeater {
            model: pulse.stretches

            Rectangle {
                id: stretch

                required property var modelData

                x: stretch.modelData.x - stretch.modelData.thickness / 2
                y: stretch.modelData.y - stretch.modelData.thickness / 2
                width: stretch.modelData.length + stretch.modelData.thickness
                height: stretch.modelData.thickness
                radius: stretch.modelData.thickness / 2
                antialiasing: true
                color: AppColors.accentMint
                transform: Rotation {
                    origin.x: stretch.modelData.thickness / 2
                    origin.y: stretch.modelData.thickness / 2
                    angle: stretch.modelData.angle
                }
            }
        }
    }
}
