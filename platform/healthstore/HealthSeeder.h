#pragma once

#include "platform/healthstore/HealthStore.h"

#include <QDate>

#include <chrono>

#include <map>
#include <optional>

namespace brevaro {

struct HealthSeedOptions
{
    int days = 365;
    quint32 seed = 1;
    // The last day that gets data (local time).
    QDate lastDay = QDate(2026, 12, 1);
    // The moment the history ends, as a phone's store holds it then: a sample not ended by then is
    // left out (a workout is written when it ends), a night in progress ends here. None keeps the
    // last day whole.
    std::optional<HealthTime> until;
    bool workouts = true;
    bool nutrition = true;
    // A watch wearer's dense history: heart rate this often during the 16 waking hours (every ten
    // minutes otherwise), steps per interval instead of per hour. Zero keeps the sparse default.
    std::chrono::seconds heartRateEvery{0};
    std::chrono::seconds stepsEvery{0};
};

// Fills a store with realistic, deterministic data of a watch, a phone, a scale and a food diary:
// the quantity streams, sleep, workouts with routes and heart rate, and meals.
// Returns the number of objects written per type.
std::map<QString, qint64> seedHealthStore(HealthStore &store, const HealthSeedOptions &options);

} // namespace brevaro
