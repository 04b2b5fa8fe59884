#pragma once

#include "model/Timestamp.h"

#include <QTimeZone>

#include <chrono>
#include <functional>

namespace brevaro {

// Wall-clock time and zone of the screens' day windows; tests fix both.
struct DashboardClock
{
    std::function<Timestamp()> now = systemNow;
    QTimeZone zone = QTimeZone::systemTimeZone();

    // Start of the day `daysBack` days before today, in `zone`.
    Timestamp startOfDay(int daysBack = 0) const;
};

} // namespace brevaro
