import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A button whose text has a colour of its own (red for what deletes, green for what goes on)
// while it can be used; disabled it takes the palette's muted ink like every other control.
Button {
    property color tint: AppColors.accentGreen

    palette.active.buttonText: tint
    palette.inactive.buttonText: tint
}
