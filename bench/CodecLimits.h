#pragma once

// The limits the generic codec is measured against: code written by hand for exactly one
// payload, over plain structs with std::string texts. Not used by the program.

#include "model/Timestamp.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace codeclimits {

using PlainValue = std::variant<std::nullptr_t, bool, double, std::string>;

struct PlainMeasurement
{
    std::string id;
    std::optional<std::string> userId;
    std::string metric;
    double value = 0;
    std::optional<std::string> textValue;
    std::string unit;
    brevaro::Timestamp startAt{};
    brevaro::Timestamp endAt{};
    std::string source;
    std::string sourceId;
    std::optional<std::map<std::string, PlainValue>> metadata;
};

// The same fields as the records, with plain types.
struct PlainTrackPoint
{
    std::int64_t sequence = 0;
    std::optional<brevaro::Timestamp> recordedAt;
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
    std::optional<std::map<std::string, PlainValue>> variables;
};

struct PlainWorkout
{
    std::string id;
    std::optional<std::string> userId;
    std::string source;
    std::string sourceId;
    std::string name;
    std::string activityType;
    std::optional<std::string> sportType;
    brevaro::Timestamp startAt{};
    brevaro::Timestamp endAt{};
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
    std::optional<std::int64_t> steps;
    bool indoor = false;
    std::optional<std::string> deviceName;
    std::optional<std::map<std::string, PlainValue>> variables;
    std::optional<std::vector<PlainTrackPoint>> track;
};

struct PlainUploadMeasurement
{
    std::string metric;
    double value = 0;
    std::string textValue;
    std::string unit;
    brevaro::Timestamp startAt{};
    brevaro::Timestamp endAt{};
    std::string sourceID;
    std::map<std::string, std::string> metadata;
};

// simdjson On-Demand straight into the structs; throws std::runtime_error on any error.
std::vector<PlainMeasurement> decodeMeasurements(std::string_view json);
std::vector<PlainWorkout> decodeWorkouts(std::string_view json);

// One upload element written at `out` (room for maxUploadMeasurementSize), the same text the
// codec writes; returns its end.
std::size_t maxUploadMeasurementSize(const PlainUploadMeasurement &measurement);
char *writeUploadMeasurement(char *out, const PlainUploadMeasurement &measurement);

} // namespace codeclimits
