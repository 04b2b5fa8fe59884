#include "demo-server/DemoCatalogue.h"

#include "model/TextLiterals.h"

namespace brevaro::demo {

const std::vector<CatalogueEntry> &catalogue()
{
    // Apple Health identifiers and units as the bridge knows them; a unit the bridge uploads in
    // other words ("count", "count/min") is stored in the catalogue's.
    static const std::vector<CatalogueEntry> entries{
        {"steps", "Schritte", "Schritte", "Aktivität", "HKQuantityTypeIdentifierStepCount", "count", false, false},
        {"active_energy", "Aktive Energie", "kcal", "Aktivität", "HKQuantityTypeIdentifierActiveEnergyBurned", "kcal", false, false},
        {"distance", "Strecke", "m", "Aktivität", "HKQuantityTypeIdentifierDistanceWalkingRunning", "m", false, false},
        {"heart_rate", "Herzfrequenz", "bpm", "Herz", "HKQuantityTypeIdentifierHeartRate", "count/min", false, false},
        {"resting_heart_rate", "Ruhepuls", "bpm", "Herz", "HKQuantityTypeIdentifierRestingHeartRate", "count/min", false, false},
        {"hrv_sdnn", "Herzfrequenzvariabilität", "ms", "Herz", "HKQuantityTypeIdentifierHeartRateVariabilitySDNN", "ms", false, false},
        {"vo2max", "VO2max", "mL/kg/min", "Fitness", "HKQuantityTypeIdentifierVO2Max", "ml/(kg*min)", false, false},
        {"spo2", "Sauerstoffsättigung", "%", "Atmung", "HKQuantityTypeIdentifierOxygenSaturation", "%", false, false},
        {"body_mass", "Gewicht", "kg", "Körper", "HKQuantityTypeIdentifierBodyMass", "kg", true, true},
        {"body_fat_percentage", "Körperfett", "%", "Körper", "HKQuantityTypeIdentifierBodyFatPercentage", "%", true, true},
        {"blood_pressure_systolic", "Blutdruck systolisch", "mmHg", "Herz", "HKQuantityTypeIdentifierBloodPressureSystolic", "mmHg", true, false},
        {"blood_pressure_diastolic", "Blutdruck diastolisch", "mmHg", "Herz", "HKQuantityTypeIdentifierBloodPressureDiastolic", "mmHg", true, false},
        {"sleep_stage", "Schlafphase", "category", "Schlaf", "HKCategoryTypeIdentifierSleepAnalysis", nullptr, true, false},
        {"sleep_duration", "Schlafdauer", "min", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_score", "Schlafgesundheit", "%", "Schlaf", nullptr, nullptr, false, false},
        {"stress_level", "Stresslevel", "Punkte", "Fitness", nullptr, nullptr, false, false},
        {"body_battery", "Body Battery", "%", "Fitness", nullptr, nullptr, false, false},
        {"respiration_rate", "Atemfrequenz", "Atemzüge/min", "Atmung", "HKQuantityTypeIdentifierRespiratoryRate", "count/min", false, false},
        {"sleep_respiration_rate", "Atemfrequenz im Schlaf", "Atemzüge/min", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_sound_snoring", "Schnarchgeräusche", "Ereignisse", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_sound_breathing", "Atemgeräusche", "Ereignisse", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_sound_breathing_pause", "Atempausen", "Ereignisse", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_audio_breathing_pause_index", "Atempausen je Stunde", "pro Stunde", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_audio_breathing_irregularity_score", "Unregelmäßige Atmung", "Punkte", "Schlaf", nullptr, nullptr, false, false},
        {"sleep_apnea_early_warning_score", "Schlafapnoe-Frühwarnung", "Punkte", "Schlaf", nullptr, nullptr, false, false},
        {"floors_climbed", "Etagen", "Etagen", "Aktivität", "HKQuantityTypeIdentifierFlightsClimbed", "count", false, false},
        {"basal_energy", "Grundumsatz", "kcal", "Aktivität", "HKQuantityTypeIdentifierBasalEnergyBurned", "kcal", false, false},
        {"cycling_speed", "Radgeschwindigkeit", "m/s", "Aktivität", "HKQuantityTypeIdentifierCyclingSpeed", "m/s", false, false},
        {"cycling_cadence", "Trittfrequenz", "U/min", "Aktivität", "HKQuantityTypeIdentifierCyclingCadence", "count/min", false, false},
        {"cycling_power", "Radleistung", "W", "Aktivität", "HKQuantityTypeIdentifierCyclingPower", "W", false, false},
        {"swimming_stroke_count", "Schwimmzüge", "Züge", "Aktivität", "HKQuantityTypeIdentifierSwimmingStrokeCount", "count", false, false},
        {"underwater_depth", "Tauchtiefe", "m", "Aktivität", "HKQuantityTypeIdentifierUnderwaterDepth", "m", false, false},
        {"water_temperature", "Wassertemperatur", "°C", "Aktivität", "HKQuantityTypeIdentifierWaterTemperature", "degC", false, false},
        {"body_mass_index", "Body-Mass-Index", "kg/m²", "Körper", "HKQuantityTypeIdentifierBodyMassIndex", "count", false, false},
        {"body_temperature", "Körpertemperatur", "°C", "Körper", "HKQuantityTypeIdentifierBodyTemperature", "degC", false, false},
    };
    return entries;
}

const CatalogueEntry *catalogueEntry(const QString &key)
{
    for (const CatalogueEntry &entry : catalogue()) {
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}

QString metricUnit(const QString &metric, const QString &fallback)
{
    const CatalogueEntry *entry = catalogueEntry(metric);
    return entry ? text(entry->unit) : fallback;
}

std::vector<MetricDefinition> metricDefinitions()
{
    std::vector<MetricDefinition> list;
    for (const CatalogueEntry &entry : catalogue()) {
        MetricDefinition definition;
        definition.key = text(entry.key);
        definition.label = text(entry.label);
        definition.unit = text(entry.unit);
        definition.category = text(entry.category);
        if (entry.healthkitIdentifier) {
            definition.healthkitIdentifier = text(entry.healthkitIdentifier);
            definition.healthkitKind = definition.key == u"sleep_stage" ? QStringLiteral("category") : QStringLiteral("quantity");
        }
        if (entry.healthkitUnit)
            definition.healthkitUnit = text(entry.healthkitUnit);
        definition.appleSupported = entry.healthkitIdentifier != nullptr;
        if (!entry.healthkitIdentifier)
            definition.appleNote = QStringLiteral("Apple Health kennt diesen Wert nicht.");
        definition.withingsWritable = entry.withingsWritable;
        if (!entry.withingsWritable)
            definition.withingsNote = QStringLiteral("Withings nimmt diesen Wert nicht entgegen.");
        definition.garminPersonalWritable = false;
        definition.garminPersonalNote = QStringLiteral("Garmin Connect nimmt keine Werte von außen an.");
        list.push_back(std::move(definition));
    }
    return list;
}

std::vector<DataRoute> metricRoutes()
{
    std::vector<DataRoute> list;
    for (const CatalogueEntry &entry : catalogue())
        list.push_back({text(entry.key), entry.appleWritable, false, false});
    return list;
}

} // namespace brevaro::demo
