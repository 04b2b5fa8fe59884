#pragma once

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitConversions.h"
#include "model/HealthKitUploadRecords.h"
#include "platform/healthstore/HealthStore.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brevaro {

// Moves the three lists of `part` to the end of those of `into`.
void appendImport(HealthKitImport &into, HealthKitImport part);

// Reads the health store for the upload: windows of samples, workouts with route and heart rate,
// and daily nutrition totals. The blocking reads run on any thread (each thread has its own
// connection); readSamples runs them on a worker and is awaited from the main thread.
class HealthKitReader
{
public:
    explicit HealthKitReader(std::shared_ptr<HealthStore> store);

    const std::shared_ptr<HealthStore> &store() const { return m_store; }

    // Samples of the type starting inside [since, until), ascending by start, no limit.
    std::vector<HealthSample> query(const HealthType &type, Timestamp since, Timestamp until) const;
    std::vector<HealthSample> query(const HealthSampleQuery &predicate) const;
    std::vector<HealthKitWorkoutTrackPoint> locations(const HealthSample &workout) const;
    std::vector<TimedHeartRate> heartRates(const HealthSample &workout) const;
    // One total per calendar day and source. Whole local days are read, also at the window's
    // ends, so that no day's total is uploaded from part of its samples.
    std::vector<HealthKitNutrition> readNutrition(Timestamp since, Timestamp until) const;

    // Everything of the wanted streams (all when absent) in the window, as upload records.
    HealthKitImport readSamplesNow(const std::optional<QSet<QString>> &streams, Timestamp start, Timestamp end) const;
    QCoro::Task<HealthKitImport> readSamples(std::optional<QSet<QString>> streams, Timestamp start, Timestamp end) const;

    // The stream's samples inserted after `anchor` whose start lies in [since, until), as upload
    // records: what reached the store after the window that covers them had been read. Nutrition
    // comes as the totals of the days those samples fall on.
    HealthKitImport readAddedSamplesNow(const QString &stream, qint64 anchor, Timestamp since, Timestamp until) const;
    // The same for several streams, each from its own lower bound, on a worker.
    QCoro::Task<HealthKitImport> readAddedSamples(std::vector<std::pair<QString, Timestamp>> streamsSince, qint64 anchor,
                                                  Timestamp until) const;

private:
    // The type's samples starting in [start, end) as upload measurements, appended to `target`.
    void appendMeasurements(const QuantityCatalogRow &row, Timestamp start, Timestamp end,
                            std::vector<HealthKitMeasurement> &target, bool reserve) const;
    // The measurements a workout's summary and track draw on, over its whole span.
    std::vector<HealthKitMeasurement> workoutDetails(const HealthSample &workout) const;
    HealthKitWorkout makeWorkout(const HealthSample &workout, const std::vector<HealthKitMeasurement> &details) const;

    std::shared_ptr<HealthStore> m_store;
};

} // namespace brevaro
