/*
 * Turns health-store type identifiers into the German names the permission page shows. A table
 * built once holds the known types, and any other identifier is returned as it is.
 */
#include "platform/healthstore/permission/HealthTypeNames.h"

#include <QHash>

namespace brevaro {

QString healthTypeDisplayName(const QString &identifier)
{
    // A function-local static is built on the first call and then reused; C++ makes that first
    // initialization thread-safe.
    static const QHash<QString, QString> names = [] {
        // Only the quantity types are listed here, by the part of the name after their shared
        // prefix.
        const std::pair<const char *, const char *> rows[] = {
            {"StepCount", "Schritte"}, {"FlightsClimbed", "Etagen"}, {"ActiveEnergyBurned", "Aktivenergie"},
            {"BasalEnergyBurned", "Ruheenergie"}, {"DistanceWalkingRunning", "Strecke (Gehen und Laufen)"},
            {"DistanceCycling", "Strecke (Radfahren)"}, {"DistanceSwimming", "Strecke (Schwimmen)"},
            {"DistanceWheelchair", "Strecke (Rollstuhl)"}, {"CyclingSpeed", "Radgeschwindigkeit"},
            {"CyclingCadence", "Trittfrequenz"}, {"CyclingPower", "Radleistung"}, {"SwimmingStrokeCount", "Schwimmzüge"},
            {"UnderwaterDepth", "Tauchtiefe"}, {"WaterTemperature", "Wassertemperatur"}, {"HeartRate", "Herzfrequenz"},
            {"RestingHeartRate", "Ruheherzfrequenz"}, {"HeartRateVariabilitySDNN", "Herzfrequenzvariabilität"},
            {"OxygenSaturation", "Blutsauerstoff"}, {"RespiratoryRate", "Atemfrequenz"}, {"VO2Max", "VO₂max"},
            {"BodyTemperature", "Körpertemperatur"}, {"BodyMass", "Gewicht"}, {"BodyMassIndex", "Body-Mass-Index"},
            {"BodyFatPercentage", "Körperfettanteil"}, {"BloodPressureSystolic", "Blutdruck (systolisch)"},
            {"BloodPressureDiastolic", "Blutdruck (diastolisch)"}, {"DietaryEnergyConsumed", "Nahrungsenergie"},
            {"DietaryProtein", "Eiweiß"}, {"DietaryCarbohydrates", "Kohlenhydrate"}, {"DietaryFatTotal", "Fett gesamt"},
            {"DietaryFiber", "Ballaststoffe"}, {"DietarySugar", "Zucker"}, {"DietaryFatSaturated", "Gesättigte Fettsäuren"},
            {"DietaryFatMonounsaturated", "Einfach ungesättigte Fettsäuren"},
            {"DietaryFatPolyunsaturated", "Mehrfach ungesättigte Fettsäuren"}, {"DietaryCholesterol", "Cholesterin"},
            {"DietarySodium", "Natrium"}, {"DietaryPotassium", "Kalium"}, {"DietaryCalcium", "Calcium"},
            {"DietaryMagnesium", "Magnesium"}, {"DietaryIron", "Eisen"}, {"DietaryZinc", "Zink"},
            {"DietaryVitaminA", "Vitamin A"}, {"DietaryVitaminB6", "Vitamin B6"}, {"DietaryVitaminB12", "Vitamin B12"},
            {"DietaryVitaminC", "Vitamin C"}, {"DietaryVitaminD", "Vitamin D"}, {"DietaryVitaminE", "Vitamin E"},
            {"DietaryVitaminK", "Vitamin K"}, {"DietaryFolate", "Folsäure"}, {"DietaryCaffeine", "Koffein"},
            {"DietaryWater", "Wasser"},
        };
        QHash<QString, QString> result;
        for (const auto &[name, german] : rows)
            result.insert(QStringLiteral("HKQuantityTypeIdentifier") + QString::fromLatin1(name), QString::fromUtf8(german));
        // Category, workout and correlation types use other prefixes, so they are inserted under
        // their full identifiers.
        result.insert(QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis"), QStringLiteral("Schlaf"));
        result.insert(QStringLiteral("HKWorkoutTypeIdentifier"), QStringLiteral("Trainings"));
        result.insert(QStringLiteral("HKWorkoutRouteTypeIdentifier"), QStringLiteral("Trainingsrouten"));
        result.insert(QStringLiteral("HKCorrelationTypeIdentifierBloodPressure"), QStringLiteral("Blutdruck"));
        return result;
    }();
    // An unknown identifier such as "HKFoo" falls back to itself and shows as "HKFoo".
    return names.value(identifier, identifier);
}

} // namespace brevaro
