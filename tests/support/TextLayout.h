#pragma once

// Checks on the texts of a drawn screen that a warning-free rendering does not catch: the same the
// screenshot command runs on every screen, for the screens a test draws itself.

#include "ui/ScreenChecks.h"

namespace brevaro::test {

using brevaro::collectTexts;
using brevaro::noShortcutMarks;
using brevaro::textsApart;
using brevaro::textsFit;
using brevaro::textsReadable;

} // namespace brevaro::test
