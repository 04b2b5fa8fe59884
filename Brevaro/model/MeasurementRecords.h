#pragma once

#include "model/JSONValue.h"
#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <vector>

class QTimeZone;

namespace brevaro {

// One stored value of one metric over a time interval.
struct Measurement
{
    QString id;
    std::optional<QString> userId;
    QString metric;
    double value = 0;
    // A sleep stage carries its stage name here.
    std::optional<QString> textValue;
    QString unit;
    Timestamp startAt{};
    Timestamp endAt{};
    QString source;
    QString sourceId;
    std::optional<JSONObject> metadata;

    friend bool operator==(const Measurement &, const Measurement &) = default;
};
BOOST_DESCRIBE_STRUCT(Measurement, (),
                      (id, userId, metric, value, textValue, unit, startAt, endAt, source, sourceId,
                       metadata))

// Chart data of one metric over a period. Condensed points carry "series_min", "series_max"
// and "series_samples" in their metadata.
struct MeasurementSeries
{
    std::vector<Measurement> points;
    std::vector<Measurement> recent;
    qint64 totalCount = 0;
    bool aggregated = false;

    friend bool operator==(const MeasurementSeries &, const MeasurementSeries &) = default;
};
BOOST_DESCRIBE_STRUCT(MeasurementSeries, (), (points, recent, totalCount, aggregated))

// The total of one metric on one calendar day.
struct DailyTotalPoint
{
    // "yyyy-MM-dd"
    QString date;
    QString metric;
    double value = 0;
    QString unit;
    qint64 sampleCount = 0;

    // The total as a measurement at noon of its day in the given zone, so daily totals chart
    // with the same code as stored values. Nothing when the date does not name a day.
    std::optional<Measurement> measurement(const QTimeZone &timeZone) const;

    friend bool operator==(const DailyTotalPoint &, const DailyTotalPoint &) = default;
};
BOOST_DESCRIBE_STRUCT(DailyTotalPoint, (), (date, metric, value, unit, sampleCount))

struct DailyTotals
{
    // The zone in which the days were counted.
    QString timezone;
    std::vector<DailyTotalPoint> points;

    friend bool operator==(const DailyTotals &, const DailyTotals &) = default;
};
BOOST_DESCRIBE_STRUCT(DailyTotals, (), (timezone, points))

struct HealthSummary
{
    qint64 measurementCount = 0;
    qint64 pendingExports = 0;
    qint64 pendingPersonalGarmin = 0;
    QString database;
    std::optional<Timestamp> lastIngestAt;
    // The newest measurement of each metric, keyed by metric key.
    std::map<QString, Measurement> latest;

    friend bool operator==(const HealthSummary &, const HealthSummary &) = default;
};
BOOST_DESCRIBE_STRUCT(HealthSummary, (),
                      (measurementCount, pendingExports, pendingPersonalGarmin, database,
                       lastIngestAt, latest))

// One entry of the metric catalogue, with what each routing destination supports.
struct MetricDefinition
{
    QString key;
    QString label;
    std::optional<QString> description;
    QString unit;
    QString category;
    std::optional<QString> healthkitIdentifier;
    std::optional<QString> healthkitUnit;
    std::optional<QString> healthkitKind;
    bool appleSupported = false;
    std::optional<QString> appleNote;
    bool withingsWritable = false;
    std::optional<QString> withingsNote;
    bool garminPersonalWritable = false;
    std::optional<QString> garminPersonalNote;

    friend bool operator==(const MetricDefinition &, const MetricDefinition &) = default;
};
BOOST_DESCRIBE_STRUCT(MetricDefinition, (),
                      (key, label, description, unit, category, healthkitIdentifier, healthkitUnit,
                       healthkitKind, appleSupported, appleNote, withingsWritable, withingsNote,
                       garminPersonalWritable, garminPersonalNote))

// The routing switches of one metric; sent back whole when the user changes one.
struct DataRoute
{
    QString metric;
    bool appleEnabled = false;
    bool withingsEnabled = false;
    bool garminPersonalEnabled = false;

    friend bool operator==(const DataRoute &, const DataRoute &) = default;
};
BOOST_DESCRIBE_STRUCT(DataRoute, (), (metric, appleEnabled, withingsEnabled, garminPersonalEnabled))

} // namespace brevaro
