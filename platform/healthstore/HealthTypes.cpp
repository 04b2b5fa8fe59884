#include "platform/healthstore/HealthTypes.h"

#include <QHash>

namespace brevaro {

namespace {

struct TypeRow
{
    const char *identifier;
    HealthObjectKind kind;
    const char *unit;
};

constexpr auto Q = HealthObjectKind::quantity;

const TypeRow typeRows[] = {
    {"HKQuantityTypeIdentifierStepCount", Q, "count"},
    {"HKQuantityTypeIdentifierFlightsClimbed", Q, "count"},
    {"HKQuantityTypeIdentifierActiveEnergyBurned", Q, "kcal"},
    {"HKQuantityTypeIdentifierBasalEnergyBurned", Q, "kcal"},
    {"HKQuantityTypeIdentifierDistanceWalkingRunning", Q, "m"},
    {"HKQuantityTypeIdentifierDistanceCycling", Q, "m"},
    {"HKQuantityTypeIdentifierDistanceSwimming", Q, "m"},
    {"HKQuantityTypeIdentifierDistanceWheelchair", Q, "m"},
    {"HKQuantityTypeIdentifierCyclingSpeed", Q, "m/s"},
    {"HKQuantityTypeIdentifierCyclingCadence", Q, "count/min"},
    {"HKQuantityTypeIdentifierCyclingPower", Q, "W"},
    {"HKQuantityTypeIdentifierSwimmingStrokeCount", Q, "count"},
    {"HKQuantityTypeIdentifierUnderwaterDepth", Q, "m"},
    {"HKQuantityTypeIdentifierWaterTemperature", Q, "degC"},
    {"HKQuantityTypeIdentifierHeartRate", Q, "count/min"},
    {"HKQuantityTypeIdentifierRestingHeartRate", Q, "count/min"},
    {"HKQuantityTypeIdentifierHeartRateVariabilitySDNN", Q, "ms"},
    {"HKQuantityTypeIdentifierOxygenSaturation", Q, "%"},
    {"HKQuantityTypeIdentifierRespiratoryRate", Q, "count/min"},
    {"HKQuantityTypeIdentifierVO2Max", Q, "ml/kg*min"},
    {"HKQuantityTypeIdentifierBodyTemperature", Q, "degC"},
    {"HKQuantityTypeIdentifierBodyMass", Q, "kg"},
    {"HKQuantityTypeIdentifierBodyMassIndex", Q, "count"},
    {"HKQuantityTypeIdentifierBodyFatPercentage", Q, "%"},
    {"HKQuantityTypeIdentifierBloodPressureSystolic", Q, "mmHg"},
    {"HKQuantityTypeIdentifierBloodPressureDiastolic", Q, "mmHg"},
    {"HKQuantityTypeIdentifierDietaryEnergyConsumed", Q, "kcal"},
    {"HKQuantityTypeIdentifierDietaryProtein", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryCarbohydrates", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryFatTotal", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryFiber", Q, "g"},
    {"HKQuantityTypeIdentifierDietarySugar", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryFatSaturated", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryFatMonounsaturated", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryFatPolyunsaturated", Q, "g"},
    {"HKQuantityTypeIdentifierDietaryCholesterol", Q, "mg"},
    {"HKQuantityTypeIdentifierDietarySodium", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryPotassium", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryCalcium", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryMagnesium", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryIron", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryZinc", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryVitaminA", Q, "mcg"},
    {"HKQuantityTypeIdentifierDietaryVitaminB6", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryVitaminB12", Q, "mcg"},
    {"HKQuantityTypeIdentifierDietaryVitaminC", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryVitaminD", Q, "mcg"},
    {"HKQuantityTypeIdentifierDietaryVitaminE", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryVitaminK", Q, "mcg"},
    {"HKQuantityTypeIdentifierDietaryFolate", Q, "mcg"},
    {"HKQuantityTypeIdentifierDietaryCaffeine", Q, "mg"},
    {"HKQuantityTypeIdentifierDietaryWater", Q, "mL"},
    {"HKCategoryTypeIdentifierSleepAnalysis", HealthObjectKind::category, nullptr},
    {"HKCorrelationTypeIdentifierBloodPressure", HealthObjectKind::correlation, nullptr},
    {"HKWorkoutTypeIdentifier", HealthObjectKind::workout, nullptr},
    {"HKWorkoutRouteTypeIdentifier", HealthObjectKind::workoutRoute, nullptr},
};

const QHash<QString, HealthType> &typeTable()
{
    static const QHash<QString, HealthType> table = [] {
        QHash<QString, HealthType> result;
        for (const auto &row : typeRows) {
            HealthType type{QString::fromLatin1(row.identifier), row.kind, std::nullopt};
            if (row.unit)
                type.canonicalUnit = HealthUnit::fromString(QString::fromUtf8(row.unit));
            result.insert(type.identifier, type);
        }
        return result;
    }();
    return table;
}

} // namespace

HealthTypes::HealthTypes(QStringList missing)
    : m_missing(std::move(missing))
{
}

std::optional<HealthType> HealthTypes::lookup(const QString &identifier, std::optional<HealthObjectKind> kind) const
{
    if (m_missing.contains(identifier))
        return std::nullopt;
    const auto &table = typeTable();
    const auto found = table.constFind(identifier);
    if (found == table.cend() || (kind && found->kind != *kind))
        return std::nullopt;
    return *found;
}

std::optional<HealthType> HealthTypes::quantityType(const QString &identifier) const
{
    return lookup(identifier, HealthObjectKind::quantity);
}

std::optional<HealthType> HealthTypes::categoryType(const QString &identifier) const
{
    return lookup(identifier, HealthObjectKind::category);
}

std::optional<HealthType> HealthTypes::correlationType(const QString &identifier) const
{
    return lookup(identifier, HealthObjectKind::correlation);
}

std::optional<HealthType> HealthTypes::anyType(const QString &identifier) const
{
    return lookup(identifier, std::nullopt);
}

HealthType HealthTypes::workoutType() const
{
    return typeTable().value(QString::fromLatin1(HealthTypeID::workout));
}

HealthType HealthTypes::workoutRouteType() const
{
    return typeTable().value(QString::fromLatin1(HealthTypeID::workoutRoute));
}

QStringList HealthTypes::allIdentifiers() const
{
    QStringList result;
    for (const auto &row : typeRows) {
        const auto id = QString::fromLatin1(row.identifier);
        if (!m_missing.contains(id))
            result << id;
    }
    return result;
}

} // namespace brevaro
