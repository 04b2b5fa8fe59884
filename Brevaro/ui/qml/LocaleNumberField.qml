import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A number typed the German way ("1.234,5"), right-aligned with the decimal keypad. The text and
// its value live in `input`; leaving the field shows the value formatted again.
TextField {
    id: field

    required property LocaleNumberInput input

    text: input.text
    placeholderText: "0"
    horizontalAlignment: TextInput.AlignRight
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    color: input.acceptable ? AppColors.primaryText : AppColors.urgentRed
    onTextEdited: input.edit(text)
    onEditingFinished: input.commit()
}
