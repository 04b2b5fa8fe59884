#pragma once

#include "model/SharedMap.h"
#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

// The body of the Apple Health upload. The device only writes these records: every field is
// always sent (lists and maps possibly empty) except the optional numbers of a track point.

// One quantity or category sample.
struct HealthKitMeasurement
{
    QString metric;
    double value = 0;
    // The sleep stage name for categories; empty (and still sent) for quantities.
    QString textValue;
    QString unit;
    Timestamp startAt{};
    Timestamp endAt{};
    // The Apple Health sample's UUID.
    QString sourceID;
    // Samples of one source and device carry the same map: their records share it.
    SharedMap<QString, QString> metadata;
};
BOOST_DESCRIBE_STRUCT(HealthKitMeasurement, (),
                      (metric, value, textValue, unit, startAt, endAt, sourceID, metadata))

struct HealthKitWorkoutTrackPoint
{
    Timestamp recordedAt{};
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitudeMeters;
    std::optional<double> speedMps;
    std::optional<double> heartRateBpm;
    std::optional<double> temperatureC;
    // Per-point extras such as depth or stroke count.
    std::map<QString, QString> variables;
};
BOOST_DESCRIBE_STRUCT(HealthKitWorkoutTrackPoint, (),
                      (recordedAt, latitude, longitude, altitudeMeters, speedMps, heartRateBpm,
                       temperatureC, variables))

struct HealthKitWorkout
{
    QString sourceID;
    QString name;
    QString activityType;
    QString sportType;
    Timestamp startAt{};
    Timestamp endAt{};
    double elapsedSeconds = 0;
    double activeEnergyKcal = 0;
    double distanceMeters = 0;
    double elevationGainMeters = 0;
    double averageHeartRateBpm = 0;
    double maxHeartRateBpm = 0;
    double averageSpeedMps = 0;
    double maxSpeedMps = 0;
    double averageCadenceRpm = 0;
    double averagePowerWatts = 0;
    double maxPowerWatts = 0;
    bool indoor = false;
    QString deviceName;
    std::map<QString, QString> variables;
    // in time order
    std::vector<HealthKitWorkoutTrackPoint> track;
};
BOOST_DESCRIBE_STRUCT(HealthKitWorkout, (),
                      (sourceID, name, activityType, sportType, startAt, endAt, elapsedSeconds,
                       activeEnergyKcal, distanceMeters, elevationGainMeters, averageHeartRateBpm,
                       maxHeartRateBpm, averageSpeedMps, maxSpeedMps, averageCadenceRpm,
                       averagePowerWatts, maxPowerWatts, indoor, deviceName, variables, track))

// One nutrition entry; from Apple Health a daily total per source.
struct HealthKitNutrition
{
    QString id;
    Timestamp loggedAt{};
    QString meal;
    QString foodName;
    double quantityG = 0;
    double caloriesKcal = 0;
    double proteinG = 0;
    double carbsG = 0;
    double fatG = 0;
    double fiberG = 0;
    // The key carries the unit, for example "sodium_mg".
    std::map<QString, double> micronutrients;
    QString source;
};
BOOST_DESCRIBE_STRUCT(HealthKitNutrition, (),
                      (id, loggedAt, meal, foodName, quantityG, caloriesKcal, proteinG, carbsG,
                       fatG, fiberG, micronutrients, source))

struct HealthKitImport
{
    std::vector<HealthKitMeasurement> measurements;
    std::vector<HealthKitWorkout> workouts;
    std::vector<HealthKitNutrition> nutrition;
    // Set only on the request that completes a full re-import of the history.
    bool fullResyncComplete = false;
};
BOOST_DESCRIBE_STRUCT(HealthKitImport, (), (measurements, workouts, nutrition, fullResyncComplete))

} // namespace brevaro
