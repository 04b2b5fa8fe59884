#pragma once

#include "model/Timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace brevaro {

// The calendar time of whatever shows or stamps dates: the current instant and the zone its days
// are counted in. Default-constructed it reads the system's clock and zone; tests fix both.
// (Deadlines and waits use the monotonic Clock instead.)
class WallClock
{
public:
    using Source = std::function<Timestamp()>;

    // The system's clock and time zone.
    WallClock();
    // `now` null means the system's clock.
    explicit WallClock(Source now, QTimeZone zone = QTimeZone::systemTimeZone());
    // Always `at`.
    static WallClock fixed(Timestamp at, QTimeZone zone = QTimeZone::systemTimeZone());

    Timestamp now() const { return m_now(); }
    const QTimeZone &zone() const { return m_zone; }
    // The current instant in the clock's zone (millisecond resolution).
    QDateTime dateTime() const;
    QDate today() const { return dateTime().date(); }
    // Start of the day `daysBack` days before today, in the clock's zone.
    Timestamp startOfDay(int daysBack = 0) const;

private:
    Source m_now;
    QTimeZone m_zone;
};

} // namespace brevaro
