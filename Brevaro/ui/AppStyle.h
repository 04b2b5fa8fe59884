#pragma once

#include <QPalette>

namespace brevaro {

// The colour theme of the controls; the app's accent colours are the same in both.
enum class ColorTheme { light, dark };

// The controls' palette in the app's colours: accent green on prominent (highlighted) buttons,
// selections and focus, the card surface and text colours for faces, fields and dialogs.
QPalette appPalette(ColorTheme theme);

// Every Qt Quick control in one style, Basic over the app's palette, so that buttons, fields,
// sheets and dialogs match the cards on every screen and in every window. Basic draws without
// shader effects, so it looks the same in the software renderer of headless runs (Material's
// buttons vanish there). Call once at start-up, before any QML that uses the controls loads.
void useAppStyle(ColorTheme theme = ColorTheme::light);

} // namespace brevaro
