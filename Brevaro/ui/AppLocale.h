#pragma once

#include <QLocale>

class QDate;
class QDateTime;
class QTime;

namespace brevaro {

// All text is German, so numbers and dates are written the German way whatever the system's
// language: "13.12.26", "66,3 kg".
QLocale appLocale();

// Makes the app's locale the default of every formatter, in C++ (QLocale()) and in QML
// (Qt.locale(), Date and Number formatting). Call once at start-up, before any screen loads.
void useAppLocale();

// The platform's named date and time styles, the way a German phone writes them. Qt's own
// short and long formats differ ("15.12.26 18:03", a weekday and a zone in the long one), so
// every date a screen shows in a named style goes through these.
enum class DateStyle {
    Omitted,     // no date
    Abbreviated, // "15. Dez. 2026"
    Long,        // "15. Dezember 2026"
    Complete,    // "Dienstag, 15. Dezember 2026"
};

enum class TimeStyle {
    Omitted,   // no time
    Shortened, // "18:03"
    Standard,  // "18:03:24"
};

QString formatDate(const QDate &date, DateStyle style);
QString formatTime(const QTime &time, TimeStyle style);

// Date and time of `at` in its own time zone, joined as the platform joins them: "15. Dez. 2026,
// 18:03:24", but "15. Dezember 2026 um 18:03:24" after a long or complete date.
QString formatDateTime(const QDateTime &at, DateStyle date, TimeStyle time);

} // namespace brevaro
