#pragma once

#include "ui/AppColors.h"

#include <QPalette>

class QQuickWindow;

namespace brevaro {

// The controls' palette in the app's colours: accent green on prominent (highlighted) buttons,
// selections and focus, the card surface and text colours for faces, fields and dialogs.
QPalette appPalette(ColorTheme theme);

// Every Qt Quick control in one style, Basic over the app's palette, so that buttons, fields,
// sheets and dialogs match the cards on every screen and in every window. Basic draws without
// shader effects, so it looks the same in the software renderer of headless runs (Material's
// buttons vanish there). Call once at start-up, before any QML that uses the controls loads.
void useAppStyle(ColorTheme theme = ColorTheme::light);

// Switches the running app to `theme`: the shared colours and the controls' palette of every window.
void applyColorTheme(ColorTheme theme);
// Gives one window and its controls `palette`.
void applyPalette(QQuickWindow &window, const QPalette &palette);

} // namespace brevaro
