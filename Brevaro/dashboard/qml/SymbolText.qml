import QtQuick
import Brevaro.Ui

// A symbol by its name, in a colour.
SymbolIcon {
    property string name

    glyph: Symbols.glyph(name)
    color: AppColors.accentGreen
}
