/*
 * Builds WallClock's instant source and zone and derives calendar values from them.
 */
#include "model/WallClock.h"

#include "model/Iso8601.h"

namespace brevaro {

WallClock::WallClock()
    : WallClock(systemNow)
{
}

// A null Source falls back to systemNow, so now() never calls an empty std::function.
WallClock::WallClock(Source now, QTimeZone zone)
    : m_now(now ? std::move(now) : Source(systemNow))
    , m_zone(std::move(zone))
{
}

WallClock WallClock::fixed(Timestamp at, QTimeZone zone)
{
    return WallClock([at] { return at; }, std::move(zone));
}

QDateTime WallClock::dateTime() const
{
    return toQDateTime(now()).toTimeZone(m_zone);
}

Timestamp WallClock::startOfDay(int daysBack) const
{
    // A daysBack of 1 gives the start of yesterday's local date; negative values count forward.
    return fromQDateTime(today().addDays(-daysBack).startOfDay(m_zone));
}

} // namespace brevaro
