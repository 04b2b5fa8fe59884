#pragma once

#include "model/MeasurementRecords.h"
#include "model/NutritionRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/Timestamp.h"

#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <map>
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

// A value with the JSON text it is answered with; `value` may leave out its metadata.
struct TextedMeasurement
{
    Measurement value;
    QByteArray json;
};

// The nights of the "sleep_stage" values among `measurements` (oldest first) as the JSON text of
// SleepNights cut in `timezone`: a night holds one session per source and belongs to the day it
// ends on (a stage from 18:00 on counts to the next day). Oldest night first; each stage is
// written as its text.
QByteArray sleepNightsText(const std::vector<TextedMeasurement> &measurements, const QTimeZone &zone,
                           const TimeWindow &window);

// One stored value as the day and chart reads walk it; `row` finds the whole record again.
struct Reading
{
    Timestamp startAt{};
    Timestamp endAt{};
    double value = 0;
    QString unit;
    std::int64_t row = 0;
};

// The window grown to the whole days of `zone` that it touches, its end not counted: a day's total
// holds all of the day, also what is dated after the window's end (Apple Health's daily nutrition
// is dated at noon).
TimeWindow wholeDays(const TimeWindow &window, const QTimeZone &zone);

// The metrics that add up over a day (steps, energy, distance…).
const std::vector<QString> &summedMetrics();

// Per day, the sums of one such metric's values (oldest first).
std::vector<DailyTotalPoint> dailyTotals(const QString &metric, const std::vector<Reading> &values, const QTimeZone &zone);

// Per day, the energy of the day's logged foods as "nutrition_energy", the same the nutrition log sums.
std::vector<DailyTotalPoint> dailyNutritionEnergy(const std::vector<const NutritionEntry *> &nutrition,
                                                  const QTimeZone &zone, const TimeWindow &window);

// One metric's values (oldest first) as a chart series of at most `points` points: beyond that
// the values are condensed into even time slices carrying "series_min", "series_max" and
// "series_samples". `whole` gives the record of a value, for the few the series carries.
MeasurementSeries measurementSeries(const std::vector<Reading> &values, int points,
                                    const std::function<Measurement(const Reading &)> &whole);

// `latest`: each metric's newest value.
HealthSummary healthSummary(qint64 measurementCount, const std::map<QString, Measurement> &latest);

} // namespace brevaro::demo
