#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

namespace brevaro {

// How every screen writes a measured value. Pure; callable from any thread. Numbers with a
// fraction follow the current default QLocale.

// "—" when not finite; the plain integer when within 0.05 of one; else one fraction digit.
QString formatNumber(double value);

// Clock style "HH:MM:SS", hours not capped; "—" when not finite or beyond 2^63 seconds.
QString formatDuration(double seconds);

// Seconds per `unit` when it is a time unit (s, min, h and their spellings, trimmed and in any
// case), else nothing.
std::optional<double> secondsPerDurationUnit(const QString &unit);

// The clock-style duration when `unit` is a time unit (s, min, h and their spellings), else nothing.
std::optional<QString> formatDuration(double value, const QString &unit);

// The duration for time units, else the number followed by a blank and the unit's German label
// (`unitLabel`; none for a unit without one).
QString formatValue(double value, const QString &unit);

// A day the server sends as "yyyy-MM-dd" text, as the screens write days: day and abbreviated
// month ("30. Nov.", as the charts' day axes), with the year when asked, which is the abbreviated
// date style ("30. Nov. 2026"). Text that is no such day stays as it is.
QString formatDayText(const QString &day, bool withYear = false);

// A printf-style format whose "%.Nf" conversions take `values` in turn, written with the current
// locale's decimal separator and no grouping ("%.2f km" of 8.2 is "8,20 km" in German); "%%" is a
// percent sign, everything else stays as it is.
QString formatLocalized(QStringView format, std::initializer_list<double> values);

} // namespace brevaro
