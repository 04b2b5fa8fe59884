/*
 * Fixes the app to the German locale of Germany and writes dates and times in the named styles
 * with explicit patterns, so the output never depends on Qt's own short or long formats;
 * formatDateTime builds on formatDate and formatTime and chooses how to join them.
 */
#include "ui/AppLocale.h"

#include <QDateTime>

namespace brevaro {

QLocale appLocale()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

void useAppLocale()
{
    // QLocale objects default-constructed after this call take the German locale.
    QLocale::setDefault(appLocale());
}

QString formatDate(const QDate &date, DateStyle style)
{
    switch (style) {
    case DateStyle::Omitted:
        return {};
    case DateStyle::Abbreviated:
        return appLocale().toString(date, QStringLiteral("d. MMM yyyy"));
    case DateStyle::Long:
        return appLocale().toString(date, QStringLiteral("d. MMMM yyyy"));
    case DateStyle::Complete:
        return appLocale().toString(date, QStringLiteral("dddd, d. MMMM yyyy"));
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which yields an
    // empty string.
    return {};
}

QString formatTime(const QTime &time, TimeStyle style)
{
    switch (style) {
    case TimeStyle::Omitted:
        return {};
    case TimeStyle::Shortened:
        return appLocale().toString(time, QStringLiteral("HH:mm"));
    case TimeStyle::Standard:
        return appLocale().toString(time, QStringLiteral("HH:mm:ss"));
    }
    return {};
}

QString formatDateTime(const QDateTime &at, DateStyle date, TimeStyle time)
{
    const QString day = formatDate(at.date(), date);
    const QString clock = formatTime(at.time(), time);
    // With either part omitted the other stands alone, with no separator; both omitted gives an
    // empty string.
    if (day.isEmpty() || clock.isEmpty())
        return day + clock;
    // Abbreviated with Shortened gives "15. Dez. 2026, 18:03"; Long with Shortened gives "15.
    // Dezember 2026 um 18:03".
    const bool spelledOut = date == DateStyle::Long || date == DateStyle::Complete;
    return day + (spelledOut ? QStringLiteral(" um ") : QStringLiteral(", ")) + clock;
}

} // namespace brevaro
