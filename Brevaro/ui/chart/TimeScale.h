#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <vector>

namespace brevaro::chart {

// A record's instant as the seconds since the epoch that the time scale works in.
template <class Duration>
double secondsOf(std::chrono::sys_time<Duration> t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Maps instants (seconds since the epoch) onto a pixel range and finds calendar ticks.
class TimeScale
{
public:
    TimeScale() = default;
    TimeScale(double start, double end, double rangeStart, double rangeEnd);

    double map(double seconds) const;
    double invert(double position) const;

    double start() const { return m_t0; }
    double end() const { return m_t1; }

    // Local midnights, at most about `count` of them: every day, every second day, Mondays,
    // first days of every month or quarter, or new years, whichever is the finest spacing that
    // stays within the count. Aligned to the calendar, so the same day keeps its tick while the
    // domain moves.
    std::vector<double> dayTicks(int count, const QTimeZone &zone) const;

private:
    double m_t0 = 0;
    double m_t1 = 1;
    double m_r0 = 0;
    double m_r1 = 1;
};

// Day of the month and abbreviated month in the locale's order ("7. Dez." in German).
QString dayMonthLabel(double seconds, const QTimeZone &zone, const QLocale &locale = QLocale());
QString dayMonthLabel(QDate date, const QLocale &locale = QLocale());
// The labels of an axis's day ticks: day and month, each with its year when day and month alone
// would name two ticks alike (ticks a year or more apart: "1. Jan. 2025", "1. Jan. 2026").
QStringList dayMonthLabels(const std::vector<double> &ticks, const QTimeZone &zone,
                           const QLocale &locale = QLocale());

} // namespace brevaro::chart
