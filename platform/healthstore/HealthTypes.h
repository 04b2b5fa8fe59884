#pragma once

#include "platform/healthstore/HealthUnit.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brevaro {

enum class HealthObjectKind { quantity, category, workout, workoutRoute, correlation };

// A type of the health store: its identifier (the original platform's constant names), its kind
// and, for quantities, the unit its values are kept in.
struct HealthType
{
    QString identifier;
    HealthObjectKind kind = HealthObjectKind::quantity;
    std::optional<HealthUnit> canonicalUnit;

    friend bool operator==(const HealthType &a, const HealthType &b) { return a.identifier == b.identifier; }
};

namespace HealthTypeID {
inline constexpr auto workout = "HKWorkoutTypeIdentifier";
inline constexpr auto workoutRoute = "HKWorkoutRouteTypeIdentifier";
inline constexpr auto sleepAnalysis = "HKCategoryTypeIdentifierSleepAnalysis";
inline constexpr auto bloodPressure = "HKCorrelationTypeIdentifierBloodPressure";
inline constexpr auto bloodPressureSystolic = "HKQuantityTypeIdentifierBloodPressureSystolic";
inline constexpr auto bloodPressureDiastolic = "HKQuantityTypeIdentifierBloodPressureDiastolic";
inline constexpr auto heartRate = "HKQuantityTypeIdentifierHeartRate";
} // namespace HealthTypeID

// Metadata keys the store itself gives meaning to.
namespace HealthMetadataKey {
inline constexpr auto syncIdentifier = "HKMetadataKeySyncIdentifier";
inline constexpr auto syncVersion = "HKMetadataKeySyncVersion";
inline constexpr auto externalUUID = "HKMetadataKeyExternalUUID";
inline constexpr auto workoutBrandName = "HKMetadataKeyWorkoutBrandName";
inline constexpr auto indoorWorkout = "HKMetadataKeyIndoorWorkout";
inline constexpr auto swimmingStrokeStyle = "HKMetadataKeySwimmingStrokeStyle";
inline constexpr auto swimmingLocationType = "HKMetadataKeySwimmingLocationType";
inline constexpr auto lapLength = "HKMetadataKeyLapLength";
inline constexpr auto swolfScore = "HKMetadataKeySWOLFScore";
inline constexpr auto elevationAscended = "HKMetadataKeyElevationAscended";
inline constexpr auto averageSpeed = "HKMetadataKeyAverageSpeed";
inline constexpr auto maximumSpeed = "HKMetadataKeyMaximumSpeed";
} // namespace HealthMetadataKey

// The types this store knows. A store can be told to lack some (as an older system would).
class HealthTypes
{
public:
    explicit HealthTypes(QStringList missing = {});

    // Nothing when the identifier is unknown or of another kind.
    std::optional<HealthType> quantityType(const QString &identifier) const;
    std::optional<HealthType> categoryType(const QString &identifier) const;
    std::optional<HealthType> correlationType(const QString &identifier) const;
    std::optional<HealthType> anyType(const QString &identifier) const;
    HealthType workoutType() const;
    HealthType workoutRouteType() const;
    QStringList allIdentifiers() const;

private:
    std::optional<HealthType> lookup(const QString &identifier, std::optional<HealthObjectKind> kind) const;
    QStringList m_missing;
};

} // namespace brevaro
