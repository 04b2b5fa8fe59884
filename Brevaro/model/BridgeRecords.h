#pragma once

#include "model/JSONValue.h"
#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// One queued server value that this device writes into Apple Health.
struct ExportSample
{
    QString queueId;
    QString measurementId;
    QString metric;
    double value = 0;
    std::optional<QString> textValue;
    QString unit;
    Timestamp startAt{};
    Timestamp endAt{};
    QString source;
    QString healthkitIdentifier;
    std::optional<QString> healthkitUnit;
    // "workout" and "category" are written in their own way; anything else is a quantity.
    QString healthkitKind;
    std::optional<JSONObject> metadata;
};
BOOST_DESCRIBE_STRUCT(ExportSample, (),
                      (queueId, measurementId, metric, value, textValue, unit, startAt, endAt,
                       source, healthkitIdentifier, healthkitUnit, healthkitKind, metadata))

// Outcome of a written batch of queue entries or mirrored deletions.
struct AckRequest
{
    std::vector<QString> ids;
    bool success = false;
    // Empty on success, but always sent: the server expects the key.
    QString error;
};
BOOST_DESCRIBE_STRUCT(AckRequest, (), (ids, success, error))

// A server-side deletion to mirror in Apple Health.
struct HealthKitDeletion
{
    QString id;
    QString source;
};
BOOST_DESCRIBE_STRUCT(HealthKitDeletion, (), (id, source))

struct IOSBridgeTokenResponse
{
    QString iosBridgeToken;
};
BOOST_DESCRIBE_STRUCT(IOSBridgeTokenResponse, (), (iosBridgeToken))

// One device of the account that reads Apple Health; at most one is the master.
struct HealthKitDevice
{
    QString deviceId;
    QString name;
    bool isMaster = false;
    Timestamp lastSeenAt{};

    friend bool operator==(const HealthKitDevice &, const HealthKitDevice &) = default;
};
BOOST_DESCRIBE_STRUCT(HealthKitDevice, (), (deviceId, name, isMaster, lastSeenAt))

struct HealthKitDevices
{
    std::vector<HealthKitDevice> devices;
    std::optional<QString> currentDeviceId;
};
BOOST_DESCRIBE_STRUCT(HealthKitDevices, (), (devices, currentDeviceId))

} // namespace brevaro
