#pragma once

#include "model/JSONValue.h"
#include "model/MeasurementRecords.h"
#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// One continuous sleep recording of one source within a night.
struct SleepSession
{
    QString id;
    QString source;
    QString sourceName;
    Timestamp startAt{};
    Timestamp endAt{};
    double sleepMinutes = 0;
    double timeInBedMinutes = 0;
    std::optional<double> reportedDurationMinutes;
    // Set on the session the server chose for the night.
    bool preferred = false;
    // Stage intervals; each stage's textValue names the stage.
    std::vector<Measurement> stages;

    friend bool operator==(const SleepSession &, const SleepSession &) = default;
};
BOOST_DESCRIBE_STRUCT(SleepSession, (),
                      (id, source, sourceName, startAt, endAt, sleepMinutes, timeInBedMinutes,
                       reportedDurationMinutes, preferred, stages))

// One night with all its sessions.
struct SleepNight
{
    // "yyyy-MM-dd"
    QString date;
    Timestamp startAt{};
    Timestamp endAt{};
    std::optional<QString> preferredSessionId;
    std::vector<SleepSession> sessions;
    // Sound events the server placed in this night; each event's metric names its kind.
    std::vector<Measurement> audioEvents;

    // The most recent night that holds sleep; among nights of the same date the first one.
    static std::optional<SleepNight> latest(const std::vector<SleepNight> &nights);

    // date as "dd.MM.yyyy"; unchanged when it is not a date.
    QString displayDate() const;

    friend bool operator==(const SleepNight &, const SleepNight &) = default;
};
BOOST_DESCRIBE_STRUCT(SleepNight, (),
                      (date, startAt, endAt, preferredSessionId, sessions, audioEvents))

// The larger of the slept and the reported minutes: the session's duration wherever one is shown.
double sleepTotalMinutes(const SleepSession &session);
// The night's main session (first preferred, else first) as a "sleep_duration" point at its end;
// none without sessions.
std::optional<Measurement> sleepDurationMeasurement(const SleepNight &night);
// The nights that give a sleep-duration value, in their order.
std::vector<Measurement> sleepDurationMeasurements(const std::vector<SleepNight> &nights);

struct SleepNights
{
    // The zone in which the nights were cut.
    QString timezone;
    std::vector<SleepNight> nights;

    friend bool operator==(const SleepNights &, const SleepNights &) = default;
};
BOOST_DESCRIBE_STRUCT(SleepNights, (), (timezone, nights))

// One sample of a workout's recorded route.
struct WorkoutTrackPoint
{
    qint64 sequence = 0;
    std::optional<Timestamp> recordedAt;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitudeMeters;
    std::optional<double> distanceMeters;
    std::optional<double> heartRateBpm;
    std::optional<double> cadenceRpm;
    std::optional<double> speedMps;
    std::optional<double> powerWatts;
    std::optional<double> temperatureC;
    std::optional<bool> moving;
    std::optional<JSONObject> variables;

    friend bool operator==(const WorkoutTrackPoint &, const WorkoutTrackPoint &) = default;
};
BOOST_DESCRIBE_STRUCT(WorkoutTrackPoint, (),
                      (sequence, recordedAt, latitude, longitude, altitudeMeters, distanceMeters,
                       heartRateBpm, cadenceRpm, speedMps, powerWatts, temperatureC, moving,
                       variables))

// One training session with its figures and, when read singly, its track.
struct Workout
{
    QString id;
    std::optional<QString> userId;
    QString source;
    QString sourceId;
    QString name;
    // Free text; the workout list picks its icon by substrings such as "run", "bike", "swim".
    QString activityType;
    std::optional<QString> sportType;
    Timestamp startAt{};
    Timestamp endAt{};
    double elapsedSeconds = 0;
    std::optional<double> movingSeconds;
    std::optional<double> distanceMeters;
    std::optional<double> activeEnergyKcal;
    std::optional<double> elevationGainMeters;
    std::optional<double> averageHeartRateBpm;
    std::optional<double> maxHeartRateBpm;
    std::optional<double> averageSpeedMps;
    std::optional<double> maxSpeedMps;
    std::optional<double> averageCadenceRpm;
    std::optional<double> averagePowerWatts;
    std::optional<double> maxPowerWatts;
    std::optional<qint64> steps;
    bool indoor = false;
    std::optional<QString> deviceName;
    std::optional<JSONObject> variables;
    // Only the single-workout read carries the track.
    std::optional<std::vector<WorkoutTrackPoint>> track;

    friend bool operator==(const Workout &, const Workout &) = default;
};
BOOST_DESCRIBE_STRUCT(Workout, (),
                      (id, userId, source, sourceId, name, activityType, sportType, startAt, endAt,
                       elapsedSeconds, movingSeconds, distanceMeters, activeEnergyKcal,
                       elevationGainMeters, averageHeartRateBpm, maxHeartRateBpm, averageSpeedMps,
                       maxSpeedMps, averageCadenceRpm, averagePowerWatts, maxPowerWatts, steps,
                       indoor, deviceName, variables, track))

} // namespace brevaro
