#pragma once

#include <QLocale>

namespace brevaro {

// All text is German, so numbers and dates are written the German way whatever the system's
// language: "13.12.26", "66,3 kg".
QLocale appLocale();

// Makes the app's locale the default of every formatter, in C++ (QLocale()) and in QML
// (Qt.locale(), Date and Number formatting). Call once at start-up, before any screen loads.
void useAppLocale();

} // namespace brevaro
