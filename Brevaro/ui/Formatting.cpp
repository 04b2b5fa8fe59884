/*
 * Turns measured values into screen text. `formatValue` tries the clock-style duration first,
 * using the unit's seconds factor, and otherwise writes the number with the unit's label.
 * `formatLocalized` fills printf-style "%.Nf" slots with locale-written numbers, and
 * `formatDayText` rewrites server day strings.
 */
#include "ui/Formatting.h"

#include "ui/AppLocale.h"
#include "ui/StatusLabels.h"
#include "ui/chart/TimeScale.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace brevaro {
namespace {

// Exactly 2^63; values below it in magnitude fit a `qint64`, so the casts below stay defined.
constexpr double twoToThe63 = 9223372036854775808.0;
constexpr QChar emDash(0x2014);

} // namespace

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return QString(emDash);
    // std::round takes halves away from zero.
    const double whole = std::round(value);
    // 2.96 rounds to 3 with a gap of 0.04 and prints "3"; 2.94 leaves a gap of 0.06 and prints
    // with one fraction digit in the default locale.
    if (std::abs(value - whole) < 0.05 && std::abs(whole) < twoToThe63)
        return QString::number(static_cast<qint64>(whole)); // -0.0 converts to 0
    return QLocale().toString(value, 'f', 1);
}

QString formatDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds >= twoToThe63)
        return QString(emDash);
    // Negative durations print as 00:00:00; 3725 s gives 1 h, 125 s is 2 min, remainder 5, so
    // "01:02:05".
    const auto total = static_cast<qint64>(std::round(std::max(seconds, 0.0)));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                             static_cast<long long>(total % 3600 / 60),
                             static_cast<long long>(total % 60));
}

std::optional<double> secondsPerDurationUnit(const QString &unit)
{
    const QString key = unit.trimmed().toLower();
    if (key == u"s" || key == u"sec" || key == u"seconds")
        return 1;
    if (key == u"min" || key == u"min." || key == u"minutes")
        return 60;
    if (key == u"h" || key == u"hr" || key == u"hours")
        return 3600;
    return std::nullopt;
}

std::optional<QString> formatDuration(double value, const QString &unit)
{
    // The multiplication comes before any rounding: 1.5 h is 01:30:00.
    if (const auto factor = secondsPerDurationUnit(unit))
        return formatDuration(value * *factor);
    return std::nullopt;
}

QString formatValue(double value, const QString &unit)
{
    if (auto duration = formatDuration(value, unit))
        return *duration;
    const QString number = formatNumber(value);
    const QString label = unitLabel(unit);
    return label.isEmpty() ? number : number + u' ' + label;
}

QString formatLocalized(QStringView format, std::initializer_list<double> values)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Each "%.Nf" takes the next value; once the values run out, further conversions are copied as
    // written.
    const double *next = values.begin();
    QString text;
    qsizetype i = 0;
    while (i < format.size()) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
            text += u'%';
            i += 2;
            continue;
        }
        // "%.Nf" with a single digit N: the only conversion the screens use.
        if (format[i] == u'%' && i + 3 < format.size() && format[i + 1] == u'.' && format[i + 2].isDigit()
            && format[i + 3] == u'f' && next != values.end()) {
            text += locale.toString(*next++, 'f', format[i + 2].digitValue());
            i += 4;
            continue;
        }
        text += format[i++];
    }
    return text;
}

QString formatDayText(const QString &day, bool withYear)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    // Text that does not parse as a day is handed back unchanged.
    if (!date.isValid())
        return day;
    return withYear ? formatDate(date, DateStyle::Abbreviated) : chart::dayMonthLabel(date);
}

} // namespace brevaro
