#pragma once

#include "model/MeasurementRecords.h"
#include "model/NutritionRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/Timestamp.h"

#include <QTimeZone>

#include <optional>
#include <vector>

// What the server computes from stored values: nights, daily totals, chart series, the summary.
namespace brevaro::demo {

struct TimeWindow
{
    std::optional<Timestamp> from;
    std::optional<Timestamp> to;

    bool contains(Timestamp time) const { return (!from || time >= *from) && (!to || time <= *to); }
    bool overlaps(Timestamp start, Timestamp end) const { return (!from || end >= *from) && (!to || start <= *to); }
};

// The nights of the "sleep_stage" values among `measurements` (oldest first): a night holds one
// session per source and belongs to the day it ends on (a stage from 18:00 on counts to the
// next day). Oldest night first.
std::vector<SleepNight> sleepNights(const std::vector<Measurement> &measurements, const QTimeZone &zone,
                                    const TimeWindow &window);

// Per day and metric, the sums of the metrics that add up over a day (steps, energy, distance…),
// and as "nutrition_energy" the energy of the day's logged foods, the same the nutrition log sums.
std::vector<DailyTotalPoint> dailyTotals(const std::vector<Measurement> &measurements,
                                         const std::vector<NutritionEntry> &nutrition, const QTimeZone &zone,
                                         const TimeWindow &window);

// One metric's values (oldest first) as a chart series of at most `points` points: beyond that
// the values are condensed into even time slices carrying "series_min", "series_max" and
// "series_samples".
MeasurementSeries measurementSeries(const std::vector<Measurement> &values, int points);

HealthSummary healthSummary(const std::vector<Measurement> &measurements);

} // namespace brevaro::demo
