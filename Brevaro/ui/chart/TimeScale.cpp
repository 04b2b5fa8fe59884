/*
 * Maps instants in seconds since the epoch linearly onto a pixel range and back, and picks
 * calendar-aligned ticks with locale-ordered labels. dayTicks picks a spacing from a fixed table
 * by the span and the wanted count, and past a year widens it to whole years of 1, 2 or 5 times a
 * power of ten. It then moves the start back to an aligned date and steps through local midnights,
 * keeping those inside the domain. dayMonthLabels formats each tick and adds the year only when
 * two labels would come out alike.
 */
#include "ui/chart/TimeScale.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace brevaro::chart {
namespace {

constexpr double secondsPerDay = 86400;

enum class Unit { days, months };

// approximateSeconds only ranks spacings against the target; actual steps use unit and every with
// calendar arithmetic, so months and years keep their real lengths.
struct Spacing
{
    Unit unit;
    int every;
    double approximateSeconds;
};

// Ordered from finest to coarsest, which spacingFor relies on when it takes the first candidate
// that is long enough.
constexpr std::array<Spacing, 6> spacings{{
    {Unit::days, 1, secondsPerDay},
    {Unit::days, 2, 2 * secondsPerDay},
    {Unit::days, 7, 7 * secondsPerDay},
    {Unit::months, 1, 30.44 * secondsPerDay},
    {Unit::months, 3, 91.3 * secondsPerDay},
    {Unit::months, 12, 365.25 * secondsPerDay},
}};

// The finest spacing that gives no more than about `count` ticks (half as many again at most).
Spacing spacingFor(double span, int count)
{
    // The shortest spacing that keeps the tick count under count * 1.5; a count below 1 counts as
    // 1. Example: a 30-day span and count 10 give 2 days, so the 2-day spacing is chosen.
    const double target = span / (std::max(count, 1) * 1.5);
    // Yearly when no table entry reaches the target.
    Spacing best = spacings.back();
    for (const Spacing &candidate : spacings) {
        if (candidate.approximateSeconds >= target) {
            best = candidate;
            break;
        }
    }
    // Beyond a year: whole years of 1, 2 or 5 times a power of ten.
    if (best.unit == Unit::months && best.every == 12 && target > 365.25 * secondsPerDay) {
        // Example: a 3-year target has power 1, and factors 1 and 2 fall short, so 5 gives 60
        // months. A 12-year target has power 10 and gives 20 years. If no factor reaches it, every
        // stays at 10 * power.
        const double years = target / (365.25 * secondsPerDay);
        const double power = std::pow(10.0, std::floor(std::log10(years)));
        double every = 10 * power;
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (factor * power >= years) {
                every = factor * power;
                break;
            }
        }
        // The clamp keeps the int conversion in range.
        best.every = 12 * static_cast<int>(std::clamp(every, 1.0, 1e6));
    }
    return best;
}

// Day ticks sit on days that stay put when the domain moves: even days, Mondays.
bool alignedDay(const QDate &date, int every)
{
    // Weekly ticks align on Mondays instead of Julian-day multiples.
    if (every == 7)
        return date.dayOfWeek() == Qt::Monday;
    // Julian-day multiples depend only on the date, so the chosen days stay fixed as the domain
    // scrolls; every 1 matches each day.
    return date.toJulianDay() % every == 0;
}

} // namespace

TimeScale::TimeScale(double start, double end, double rangeStart, double rangeEnd)
    : m_t0(start), m_t1(end), m_r0(rangeStart), m_r1(rangeEnd)
{
}

double TimeScale::map(double seconds) const
{
    const double span = m_t1 - m_t0;
    // A zero-length domain puts every instant at the middle of the range instead of dividing by
    // zero.
    if (span == 0)
        return (m_r0 + m_r1) / 2;
    return m_r0 + (seconds - m_t0) / span * (m_r1 - m_r0);
}

double TimeScale::invert(double position) const
{
    const double range = m_r1 - m_r0;
    // A zero-width range maps every position to the domain start.
    if (range == 0)
        return m_t0;
    return m_t0 + (position - m_r0) / range * (m_t1 - m_t0);
}

std::vector<double> TimeScale::dayTicks(int count, const QTimeZone &zone) const
{
    std::vector<double> ticks;
    const double span = m_t1 - m_t0;
    // The negated test also rejects NaN; infinite spans are rejected too.
    if (!(span > 0) || !std::isfinite(span))
        return ticks;
    const Spacing spacing = spacingFor(span, count);
    // floor and ceil make the first and last dates cover partial seconds at both ends.
    QDate date = QDateTime::fromSecsSinceEpoch(qint64(std::floor(m_t0)), zone).date();
    const QDate last = QDateTime::fromSecsSinceEpoch(qint64(std::ceil(m_t1)), zone).date();
    // Start on the first aligned date at or before the domain, then step by whole spacings.
    if (spacing.unit == Unit::months && spacing.every >= 12) {
        const int years = spacing.every / 12;
        // Moves back to a year divisible by the step; the double modulo stays non-negative for
        // negative years. Example: 5-year steps from 2023 give 2023 % 5 = 3, so 2020-01-01.
        date = QDate(date.year() - ((date.year() % years) + years) % years, 1, 1);
    } else if (spacing.unit == Unit::months) {
        // Moves back to the first month of its group. Example: quarters from August give (8 - 1) /
        // 3 * 3 + 1 = 7, so July 1.
        date = QDate(date.year(), (date.month() - 1) / spacing.every * spacing.every + 1, 1);
    } else {
        // Goes back at most every - 1 days, or six days for Mondays.
        while (!alignedDay(date, spacing.every))
            date = date.addDays(-1);
    }
    // The snapped start may lie before the domain, so each date is tested against [m_t0, m_t1]
    // before it is kept. The loop also stops if a date turns invalid.
    while (date.isValid() && date <= last) {
        // startOfDay gives the first valid time of the day in the zone, even on a day whose
        // midnight is skipped.
        const double t = double(date.startOfDay(zone).toSecsSinceEpoch());
        if (t >= m_t0 && t <= m_t1)
            ticks.push_back(t);
        date = spacing.unit == Unit::days ? date.addDays(spacing.every) : date.addMonths(spacing.every);
    }
    return ticks;
}

QString dayMonthLabel(double seconds, const QTimeZone &zone, const QLocale &locale)
{
    return dayMonthLabel(QDateTime::fromSecsSinceEpoch(qint64(std::floor(seconds)), zone).date(), locale);
}

QStringList dayMonthLabels(const std::vector<double> &ticks, const QTimeZone &zone, const QLocale &locale)
{
    QStringList labels;
    std::vector<QDate> dates;
    for (const double t : ticks) {
        dates.push_back(QDateTime::fromSecsSinceEpoch(qint64(std::floor(t)), zone).date());
        labels << dayMonthLabel(dates.back(), locale);
    }
    // Labels that are all distinct are returned as they are; otherwise every label gets its year,
    // not only the clashing ones, so the axis reads uniformly.
    if (QSet<QString>(labels.begin(), labels.end()).size() == labels.size())
        return labels;
    for (qsizetype i = 0; i < labels.size(); ++i)
        labels[i] += u' ' + QString::number(dates[std::size_t(i)].year());
    return labels;
}

QString dayMonthLabel(QDate date, const QLocale &locale)
{
    // The short date format tells whether the locale puts the month first.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Example: the format "M/d/yy" has M at 0 and d at 2, so the month comes first. A format
    // without a d gives -1, which never counts as month-first.
    const qsizetype dayAt = shortFormat.indexOf(u'd');
    const qsizetype monthAt = shortFormat.indexOf(u'M');
    if (monthAt >= 0 && dayAt > monthAt)
        return locale.toString(date, QStringLiteral("MMM d"));
    // Locales whose short format writes the day with a trailing dot keep the dot.
    if (shortFormat.contains(QStringLiteral("d.")))
        return locale.toString(date, QStringLiteral("d. MMM"));
    return locale.toString(date, QStringLiteral("d MMM"));
}

} // namespace brevaro::chart
