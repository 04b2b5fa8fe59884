/*
 * Finds today's date in the clock's zone, steps back `daysBack` days and returns that date's start
 * in the same zone.
 */
#include "dashboard/DashboardClock.h"

#include "model/Iso8601.h"

#include <QDateTime>

namespace brevaro {

Timestamp DashboardClock::startOfDay(int daysBack) const
{
    const QDate today = toQDateTime(now()).toTimeZone(zone).date();
    return fromQDateTime(today.addDays(-daysBack).startOfDay(zone));
}

} // namespace brevaro
