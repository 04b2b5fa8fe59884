/*
 * Holds the fixed table of metrics the demo server knows, and derives from it the lookups and
 * lists the routes send: one display unit per metric key, the metric definitions and the write
 * routes. Each entry gives a key, a German label, a display unit and a category, an optional Apple
 * Health identifier and unit, two flags and a description; a null identifier or unit means Apple
 * Health has none. Every function walks the same static table, so the order of the entries is the
 * order of every list built from it.
 */
#include "demo-server/DemoCatalogue.h"

#include "model/TextLiterals.h"

namespace brevaro::demo {

// The table is a function-local static, built once on the first call and kept until the program
// ends, so every pointer and reference into it stays valid. catalogueEntry returns the first entry
// with a key, so a repeated key would hide the later entry.
const std::vector<CatalogueEntry> &catalogue()
{
    // Apple Health identifiers and units as the bridge knows them; a unit the bridge uploads in
    // other words ("count", "count/min") is stored in the catalogue's.
    static const std::vector<CatalogueEntry> entries{
        {"steps", "Schritte", "Schritte", "Aktivität", "HKQuantityTypeIdentifierStepCount", "count", false, false,
         "Die Zahl deiner Schritte am Tag, gezählt von Telefon, Uhr oder Tracker: ein guter Anhaltspunkt für deine "
         "Bewegung im Alltag."},
        {"active_energy", "Aktive Energie", "kcal", "Aktivität", "HKQuantityTypeIdentifierActiveEnergyBurned", "kcal", false, false,
         "Die Energie, die du durch Bewegung über den Grundumsatz hinaus verbrauchst, in Kilokalorien."},
        {"distance", "Strecke", "m", "Aktivität", "HKQuantityTypeIdentifierDistanceWalkingRunning", "m", false, false,
         "Die Strecke, die du gehend oder laufend zurückgelegt hast."},
        {"heart_rate", "Herzfrequenz", "bpm", "Herz", "HKQuantityTypeIdentifierHeartRate", "count/min", false, false,
         "Die Schläge deines Herzens pro Minute. Sie steigt bei Belastung und sinkt in Ruhe."},
        {"resting_heart_rate", "Ruhepuls", "bpm", "Herz", "HKQuantityTypeIdentifierRestingHeartRate", "count/min", false, false,
         "Dein Puls in völliger Ruhe, meist im Schlaf oder gleich nach dem Aufwachen gemessen. Ein sinkender "
         "Ruhepuls spricht oft für bessere Ausdauer, ein deutlich erhöhter kann auf Erholungsbedarf oder einen "
         "Infekt hinweisen."},
        {"hrv_sdnn", "Herzfrequenzvariabilität", "ms", "Herz", "HKQuantityTypeIdentifierHeartRateVariabilitySDNN", "ms", false, false,
         "Die Herzfrequenzvariabilität (SDNN) beschreibt, wie stark die Abstände zwischen den Herzschlägen "
         "schwanken. Höhere Werte gehen meist mit guter Erholung einher; vergleiche sie vor allem mit deinen "
         "eigenen Werten."},
        {"vo2max", "VO2max", "mL/kg/min", "Fitness", "HKQuantityTypeIdentifierVO2Max", "ml/(kg*min)", false, false,
         "Die größte Menge Sauerstoff, die dein Körper je Kilogramm Gewicht und Minute aufnehmen kann: ein Maß für "
         "deine Ausdauerleistungsfähigkeit."},
        {"spo2", "Sauerstoffsättigung", "%", "Atmung", "HKQuantityTypeIdentifierOxygenSaturation", "%", false, false,
         "Der Anteil des mit Sauerstoff beladenen roten Blutfarbstoffs im Blut. In Ruhe liegt er bei Gesunden meist "
         "zwischen 95 und 100 %."},
        {"body_mass", "Gewicht", "kg", "Körper", "HKQuantityTypeIdentifierBodyMass", "kg", true, true,
         "Dein Körpergewicht in Kilogramm."},
        {"body_fat_percentage", "Körperfett", "%", "Körper", "HKQuantityTypeIdentifierBodyFatPercentage", "%", true, true,
         "Der Anteil des Fettgewebes an deinem Körpergewicht."},
        {"blood_pressure_systolic", "Blutdruck systolisch", "mmHg", "Herz", "HKQuantityTypeIdentifierBloodPressureSystolic", "mmHg", true, false,
         "Der obere Blutdruckwert: der Druck in den Arterien, während das Herz schlägt."},
        {"blood_pressure_diastolic", "Blutdruck diastolisch", "mmHg", "Herz", "HKQuantityTypeIdentifierBloodPressureDiastolic", "mmHg", true, false,
         "Der untere Blutdruckwert: der Druck in den Arterien, während das Herz zwischen zwei Schlägen entspannt."},
        {"sleep_stage", "Schlafphase", "category", "Schlaf", "HKCategoryTypeIdentifierSleepAnalysis", nullptr, true, false,
         "Die Schlafphasen einer Nacht: wach, REM-, Kern- und Tiefschlaf."},
        {"sleep_duration", "Schlafdauer", "min", "Schlaf", nullptr, nullptr, false, false,
         "Die Zeit, die du in einer Nacht geschlafen hast, ohne die Wachphasen."},
        {"sleep_score", "Schlafgesundheit", "%", "Schlaf", nullptr, nullptr, false, false,
         "Eine Gesamtbewertung deiner Nacht aus Dauer, Schlafphasen und Unterbrechungen, von 0 bis 100 %."},
        {"stress_level", "Stresslevel", "Punkte", "Fitness", nullptr, nullptr, false, false,
         "Deine Stressbelastung, aus der Herzfrequenzvariabilität geschätzt; mehr Punkte bedeuten mehr Belastung."},
        {"body_battery", "Body Battery", "%", "Fitness", nullptr, nullptr, false, false,
         "Deine Energiereserve von 0 bis 100 %: Sie lädt sich im Schlaf und in Ruhe auf und sinkt bei Belastung und "
         "Stress."},
        {"respiration_rate", "Atemfrequenz", "Atemzüge/min", "Atmung", "HKQuantityTypeIdentifierRespiratoryRate", "count/min", false, false,
         "Deine Atemzüge pro Minute. In Ruhe sind bei Erwachsenen etwa 12 bis 20 üblich."},
        {"sleep_respiration_rate", "Atemfrequenz im Schlaf", "Atemzüge/min", "Schlaf", nullptr, nullptr, false, false,
         "Deine Atemzüge pro Minute im Mittel, während du schläfst."},
        {"sleep_sound_snoring", "Schnarchgeräusche", "Ereignisse", "Schlaf", nullptr, nullptr, false, false,
         "Wie oft der Schlafgeräusch-Monitor in einer Nacht Schnarchen erkannt hat."},
        {"sleep_sound_breathing", "Atemgeräusche", "Ereignisse", "Schlaf", nullptr, nullptr, false, false,
         "Wie oft der Schlafgeräusch-Monitor in einer Nacht auffällige Atemgeräusche erkannt hat."},
        {"sleep_sound_breathing_pause", "Atempausen", "Ereignisse", "Schlaf", nullptr, nullptr, false, false,
         "Wie oft der Schlafgeräusch-Monitor in einer Nacht eine Atempause erkannt hat."},
        {"sleep_audio_breathing_pause_index", "Atempausen je Stunde", "pro Stunde", "Schlaf", nullptr, nullptr, false, false,
         "Die erkannten Atempausen je Stunde Schlaf: ein Hinweis aus den Geräuschen der Nacht, keine Diagnose."},
        {"sleep_audio_breathing_irregularity_score", "Unregelmäßige Atmung", "Punkte", "Schlaf", nullptr, nullptr, false, false,
         "Wie unregelmäßig deine Atmung im Schlaf klang, von 0 (gleichmäßig) bis 100 Punkte."},
        {"sleep_apnea_early_warning_score", "Schlafapnoe-Frühwarnung", "Punkte", "Schlaf", nullptr, nullptr, false, false,
         "Eine Frühwarnung aus Atempausen, Schnarchen und Sauerstoffsättigung, von 0 bis 100 Punkte. Keine "
         "Diagnose: Bleiben die Werte hoch, lass sie ärztlich abklären."},
        {"floors_climbed", "Etagen", "Etagen", "Aktivität", "HKQuantityTypeIdentifierFlightsClimbed", "count", false, false,
         "Die Stockwerke, die du zu Fuß hinaufgestiegen bist; eine Etage sind etwa drei Meter Höhe."},
        {"basal_energy", "Grundumsatz", "kcal", "Aktivität", "HKQuantityTypeIdentifierBasalEnergyBurned", "kcal", false, false,
         "Die Energie, die dein Körper in Ruhe für seine Grundfunktionen verbraucht, in Kilokalorien."},
        {"cycling_speed", "Radgeschwindigkeit", "m/s", "Aktivität", "HKQuantityTypeIdentifierCyclingSpeed", "m/s", false, false,
         "Deine Geschwindigkeit auf dem Rad."},
        {"cycling_cadence", "Trittfrequenz", "U/min", "Aktivität", "HKQuantityTypeIdentifierCyclingCadence", "count/min", false, false,
         "Die Umdrehungen der Tretkurbel pro Minute."},
        {"cycling_power", "Radleistung", "W", "Aktivität", "HKQuantityTypeIdentifierCyclingPower", "W", false, false,
         "Die Leistung, die du beim Radfahren auf die Pedale bringst, in Watt."},
        {"swimming_stroke_count", "Schwimmzüge", "Züge", "Aktivität", "HKQuantityTypeIdentifierSwimmingStrokeCount", "count", false, false,
         "Die Zahl deiner Armzüge beim Schwimmen."},
        {"underwater_depth", "Tauchtiefe", "m", "Aktivität", "HKQuantityTypeIdentifierUnderwaterDepth", "m", false, false,
         "Die Tiefe unter der Wasseroberfläche, gemessen von einer wasserdichten Uhr."},
        {"water_temperature", "Wassertemperatur", "°C", "Aktivität", "HKQuantityTypeIdentifierWaterTemperature", "degC", false, false,
         "Die Temperatur des Wassers beim Schwimmen oder Tauchen."},
        {"body_mass_index", "Body-Mass-Index", "kg/m²", "Körper", "HKQuantityTypeIdentifierBodyMassIndex", "count", false, false,
         "Dein Gewicht geteilt durch das Quadrat deiner Körpergröße. Für Erwachsene gelten 18,5 bis 24,9 als "
         "Normalgewicht."},
        {"body_temperature", "Körpertemperatur", "°C", "Körper", "HKQuantityTypeIdentifierBodyTemperature", "degC", false, false,
         "Deine Körpertemperatur; üblich sind etwa 36,3 bis 37,4 °C."},
    };
    // Returned by reference, so no copy of the table is made here.
    return entries;
}

// A linear walk over the table with an exact, case-sensitive key comparison: "steps" finds the
// first entry, "Steps" finds nothing. The result points into the static table, or is null for an
// unknown key.
const CatalogueEntry *catalogueEntry(const QString &key)
{
    for (const CatalogueEntry &entry : catalogue()) {
        // QLatin1String wraps the table's char literal for the comparison without building a
        // QString.
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}

// The catalogue's display unit for a known key, for example "bpm" for "heart_rate" rather than the
// "count/min" Apple Health uses; an unknown key gives the fallback unchanged, empty or not.
QString metricUnit(const QString &metric, const QString &fallback)
{
    const CatalogueEntry *entry = catalogueEntry(metric);
    return entry ? text(entry->unit) : fallback;
}

// One definition per entry, in table order; the text fields are converted from the table's
// literals by text().
std::vector<MetricDefinition> metricDefinitions()
{
    std::vector<MetricDefinition> list;
    for (const CatalogueEntry &entry : catalogue()) {
        MetricDefinition definition;
        definition.key = text(entry.key);
        definition.label = text(entry.label);
        definition.unit = text(entry.unit);
        definition.category = text(entry.category);
        definition.description = text(entry.description);
        // Only entries with an Apple Health identifier get an identifier and a kind; sleep_stage
        // is the one category type, and every other identified metric is a quantity.
        if (entry.healthkitIdentifier) {
            definition.healthkitIdentifier = text(entry.healthkitIdentifier);
            definition.healthkitKind = definition.key == u"sleep_stage" ? QStringLiteral("category") : QStringLiteral("quantity");
        }
        // The unit is handled apart from the identifier: sleep_stage has an identifier but no
        // unit, so its definition carries the kind "category" and no healthkitUnit.
        if (entry.healthkitUnit)
            definition.healthkitUnit = text(entry.healthkitUnit);
        // appleSupported follows the identifier alone, and the note is set exactly when it is
        // false; sleep_duration, for instance, has neither identifier nor unit and gets the note.
        definition.appleSupported = entry.healthkitIdentifier != nullptr;
        if (!entry.healthkitIdentifier)
            definition.appleNote = QStringLiteral("Apple Health kennt diesen Wert nicht.");
        // The Withings flag is copied as it stands, with a note only when it is false.
        definition.withingsWritable = entry.withingsWritable;
        if (!entry.withingsWritable)
            definition.withingsNote = QStringLiteral("Withings nimmt diesen Wert nicht entgegen.");
        // Garmin is marked not writable for every metric, with the same note each time, whatever
        // the table holds.
        definition.garminPersonalWritable = false;
        definition.garminPersonalNote = QStringLiteral("Garmin Connect nimmt keine Werte von außen an.");
        list.push_back(std::move(definition));
    }
    return list;
}

// One route per entry, in table order, with the key and the entry's appleWritable flag; the two
// remaining flags are false for every route built here.
std::vector<DataRoute> metricRoutes()
{
    std::vector<DataRoute> list;
    for (const CatalogueEntry &entry : catalogue())
        list.push_back({text(entry.key), entry.appleWritable, false, false});
    return list;
}

} // namespace brevaro::demo
