import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A row that pushes another screen of the app.
// Its words in `label`, not the control's `text`, where Qt would read the "&" of "Quellen &
// Methodik" as a shortcut mark.
ItemDelegate {
    id: link
    property string symbol
    property string label
    width: parent ? parent.width : 0
    leftPadding: 0
    Accessible.name: link.label
    background: null
    contentItem: SymbolLine {
        symbol: link.symbol
        text: link.label
        color: AppColors.accentGreen
        pixelSize: Typography.body
    }
}
