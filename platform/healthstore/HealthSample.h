#pragma once

#include "platform/healthstore/HealthTypes.h"
#include "platform/healthstore/HealthUnit.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace brevaro {

// Instants of the store: UTC with microsecond resolution (the records' time type).
using HealthTime = std::chrono::sys_time<std::chrono::microseconds>;

struct HealthQuantity
{
    double value = 0;
    HealthUnit unit = HealthUnit::count();
};

// A metadata value as the original platform keeps them: text, number, date or quantity.
using HealthMetadataValue = std::variant<QString, double, HealthTime, HealthQuantity>;
using HealthMetadata = std::map<QString, HealthMetadataValue>;

// The app (or device) a sample came from.
struct HealthSource
{
    QString name;
    QString bundleIdentifier;
    QString version;
    QString productType;

    friend bool operator==(const HealthSource &, const HealthSource &) = default;
};

struct HealthDevice
{
    QString name;
    QString manufacturer;
    QString model;
    QString hardwareVersion;
    QString firmwareVersion;
    QString softwareVersion;

    friend bool operator==(const HealthDevice &, const HealthDevice &) = default;
};

struct HealthWorkoutData
{
    unsigned activityType = 3000;
    double durationSeconds = 0;
    std::optional<double> totalEnergyKcal;
    std::optional<double> totalDistanceMeters;
};

// One stored object: a quantity or category sample, a workout, a workout route or a correlation.
// Metadata, source and device are shared between samples that carry the same ones.
struct HealthSample
{
    QUuid uuid;
    // The UUID's canonical upper-case text, as stored; filled for samples read from the store.
    QString uuidText;
    HealthType type;
    HealthTime startDate{};
    HealthTime endDate{};
    // Quantities: the value in the type's own unit.
    double quantity = 0;
    int categoryValue = 0;
    std::shared_ptr<const HealthMetadata> metadata;
    std::shared_ptr<const HealthSource> source;
    std::shared_ptr<const HealthDevice> device;
    std::optional<HealthWorkoutData> workout;
    // A route's workout, or a correlation member's correlation.
    QUuid parent;
    // Order of insertion into the store; grows with every insertion.
    qint64 anchor = 0;

    // The quantity in `unit`; nothing when the unit does not fit the type.
    std::optional<double> quantityIn(const HealthUnit &unit) const;
    const HealthMetadataValue *metadataValue(const QString &key) const;
    std::optional<QString> metadataString(const QString &key) const;
    std::optional<double> metadataNumber(const QString &key) const;

    static HealthSample makeQuantity(const HealthType &type, HealthQuantity quantity, HealthTime start,
                                     HealthTime end, HealthMetadata metadata = {});
    static HealthSample makeCategory(const HealthType &type, int value, HealthTime start, HealthTime end,
                                     HealthMetadata metadata = {});
};

// The canonical upper-case text of a UUID (8-4-4-4-12 hexadecimal digits).
QString healthUuidText(const QUuid &uuid);

// One point of a workout route.
struct HealthLocation
{
    HealthTime timestamp{};
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 10;
    // Negative: no altitude.
    double verticalAccuracy = 10;
    double course = -1;
    // Negative: no speed.
    double speed = -1;
};

} // namespace brevaro
