#pragma once

#include "demo-server/HealthViews.h"
#include "demo-server/UploadStore.h"

#include "model/MeasurementRecords.h"

#include <map>
#include <optional>
#include <vector>

namespace brevaro::demo {

// The seeded values and the uploads read as one set: the uploads straight from their database,
// the seeded ones (a few thousand, in memory) through an index by metric. Where both have a value
// at the same instant, the seeded one counts as the earlier.
class DemoMeasurements
{
public:
    // `seeded` oldest first; both must outlive this.
    DemoMeasurements(const std::vector<Measurement> &seeded, const UploadStore &uploads);

    qint64 count() const;
    // Newest first, at most `limit`, each as its JSON text; a missing metric or source: every one.
    std::vector<QByteArray> newest(const std::optional<QString> &metric, const std::optional<QString> &source,
                                   const TimeWindow &window, std::size_t limit) const;
    // The metric's newest value that starts before `before`.
    std::optional<Reading> latestBefore(const QString &metric, Timestamp before) const;
    // The metric's values that start in the window, oldest first.
    std::vector<Reading> readings(const QString &metric, const TimeWindow &window) const;
    // The metric's values whose time overlaps the window, oldest first, each with its JSON text.
    std::vector<TextedMeasurement> overlapping(const QString &metric, const TimeWindow &window) const;
    // Every metric with its newest value.
    std::map<QString, Measurement> latestPerMetric() const;
    Measurement measurement(const Reading &reading) const;
    QByteArray measurementText(const Reading &reading) const;

private:
    // Indexes into the seeded values, oldest first.
    const std::vector<std::size_t> &seededOf(const std::optional<QString> &metric) const;
    Reading seededReading(std::size_t index) const;

    const std::vector<Measurement> &m_seeded;
    const UploadStore &m_uploads;
    std::vector<std::size_t> m_allSeeded;
    std::map<QString, std::vector<std::size_t>> m_seededByMetric;
};

} // namespace brevaro::demo
