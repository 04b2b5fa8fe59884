#pragma once

#include "model/HealthKitUploadRecords.h"
#include "model/Timestamp.h"
#include "platform/healthstore/HealthSample.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

using StringMap = std::map<QString, QString>;

// One heart-rate reading of a workout.
struct TimedHeartRate
{
    Timestamp date{};
    double value = 0;
};

// The nutrients of one calendar day from one source.
struct NutritionBucket
{
    Timestamp date{};
    QString source;
    std::map<QString, double> values;
};

// The pure steps between stored samples and upload records.

// True for what the app wrote itself: its sync identifier is a text starting with "brevaro:".
bool isOwnSample(const HealthSample &sample);
// Source and device of a sample as upload metadata.
StringMap sourceMetadata(const HealthSample &sample, const QString &healthKitType);
// The object's own metadata as "healthkit_metadata_" entries (texts, numbers, dates).
void copyHealthKitMetadata(const HealthSample &object, StringMap &into);
// The measurements of `metric` inside the workout, those of the workout's own source preferred.
std::vector<HealthKitMeasurement> measurements(const std::vector<HealthKitMeasurement> &all, const QString &metric,
                                               const HealthSample &workout);
double metadataQuantity(const HealthSample &object, const QString &key, const HealthUnit &unit);
double timeWeightedAverage(const std::vector<HealthKitMeasurement> &values);
std::map<QString, std::vector<HealthKitMeasurement>> groupedByStrokeStyle(const std::vector<HealthKitMeasurement> &values);
// Route and sensor points in time order, each with the nearest heart rate, depth, water
// temperature and stroke count within their reach.
std::vector<HealthKitWorkoutTrackPoint> mergedTrack(const std::vector<HealthKitWorkoutTrackPoint> &route,
                                                    const std::vector<TimedHeartRate> &heartRates,
                                                    const std::vector<HealthKitMeasurement> &depths,
                                                    const std::vector<HealthKitMeasurement> &waterTemperatures,
                                                    const std::vector<HealthKitMeasurement> &strokeCounts);
void addSwimmingVariables(const HealthSample &workout, const std::vector<HealthKitMeasurement> &strokeCounts,
                          const std::vector<HealthKitMeasurement> &depths,
                          const std::vector<HealthKitMeasurement> &waterTemperatures, StringMap &into);
bool isEBikeFlowWorkout(const HealthSample &workout);
// Nothing for a bucket without values.
std::optional<HealthKitNutrition> dailyNutrition(const NutritionBucket &bucket);
// "%.*f" with a point and no grouping.
QString formatDecimal(double value, int decimals);
// The canonical upper-case text of a UUID.
QString uuidText(const QUuid &uuid);

} // namespace brevaro
