/*
 * Holds the fixed tables that map health-store type identifiers to the server's metric names,
 * units and nutrient keys, and map workout activity codes to slugs and German display names. Each
 * table is built from a plain C array into a function-local static on the first call and then
 * returned by reference, so every caller shares one unchanging copy. The share and read type lists
 * and the sync stream list are all derived from these tables, so reordering or adding a row
 * changes those outputs too. Small lookups turn raw sleep, stroke-style and activity codes into
 * text, and rotatingWindow picks a wrapping slice of a list.
 */
#include "healthkit/HealthKitCatalog.h"

#include <QSet>

namespace brevaro {

namespace {

// The parsed result is dereferenced directly, so every unit text in the tables below must be one
// that HealthUnit::fromString accepts.
HealthUnit unit(const char *text)
{
    return *HealthUnit::fromString(QString::fromUtf8(text));
}

// Builds the full type identifier from its short name, e.g. "StepCount" becomes
// "HKQuantityTypeIdentifierStepCount"; names are read as Latin-1.
QString quantityID(const char *name)
{
    return QStringLiteral("HKQuantityTypeIdentifier") + QString::fromLatin1(name);
}

} // namespace

const std::vector<QuantityCatalogRow> &quantityCatalog()
{
    // The lambda runs once, on the first call; C++ initializes a function-local static only once,
    // even when several threads make that first call at the same time.
    static const std::vector<QuantityCatalogRow> rows = [] {
        struct Row
        {
            // unit is the text parsed into a HealthUnit, and unitText is a separate label kept
            // beside it that may differ, e.g. heart rate parses "count/min" but is labelled "bpm".
            const char *name, *metric, *unit, *unitText;
        };
        // Metrics need not be unique: the three distance rows all map to "distance", so only the
        // identifier tells them apart. Row order also fixes the order of the quantity sync
        // streams.
        const Row table[] = {
            {"StepCount", "steps", "count", "count"},
            {"FlightsClimbed", "floors_climbed", "count", "count"},
            {"ActiveEnergyBurned", "active_energy", "kcal", "kcal"},
            {"BasalEnergyBurned", "basal_energy", "kcal", "kcal"},
            {"DistanceWalkingRunning", "distance", "m", "m"},
            {"DistanceCycling", "distance", "m", "m"},
            {"DistanceSwimming", "distance", "m", "m"},
            {"CyclingSpeed", "cycling_speed", "m/s", "m/s"},
            {"CyclingCadence", "cycling_cadence", "count/min", "rpm"},
            {"CyclingPower", "cycling_power", "W", "W"},
            {"SwimmingStrokeCount", "swimming_stroke_count", "count", "count"},
            {"UnderwaterDepth", "underwater_depth", "m", "m"},
            {"WaterTemperature", "water_temperature", "degC", "°C"},
            {"HeartRate", "heart_rate", "count/min", "bpm"},
            {"RestingHeartRate", "resting_heart_rate", "count/min", "bpm"},
            {"HeartRateVariabilitySDNN", "hrv_sdnn", "ms", "ms"},
            {"OxygenSaturation", "spo2", "%", "%"},
            {"RespiratoryRate", "respiration_rate", "count/min", "count/min"},
            {"VO2Max", "vo2max", "ml/kg*min", "mL/kg/min"},
            {"BodyTemperature", "body_temperature", "degC", "°C"},
            {"BodyMass", "body_mass", "kg", "kg"},
            {"BodyMassIndex", "body_mass_index", "count", "count"},
            {"BodyFatPercentage", "body_fat_percentage", "%", "%"},
            {"BloodPressureSystolic", "blood_pressure_systolic", "mmHg", "mmHg"},
            {"BloodPressureDiastolic", "blood_pressure_diastolic", "mmHg", "mmHg"},
        };
        std::vector<QuantityCatalogRow> result;
        // unitText is read as UTF-8 because labels such as "°C" are not ASCII, while name and
        // metric are plain ASCII.
        for (const auto &row : table)
            result.push_back({quantityID(row.name), QString::fromLatin1(row.metric), unit(row.unit),
                              QString::fromUtf8(row.unitText)});
        return result;
    }();
    return rows;
}

const std::vector<NutritionCatalogRow> &nutritionCatalog()
{
    static const std::vector<NutritionCatalogRow> rows = [] {
        struct Row
        {
            // key carries its own unit suffix, which can differ from the parse text: the "mcg"
            // rows use keys ending in "_ug".
            const char *name, *unit, *key;
        };
        // The first twelve rows, energy through potassium, are also the nutrition types
        // healthKitShareTypes asks to write, so inserting a row above them changes that list.
        const Row table[] = {
            {"DietaryEnergyConsumed", "kcal", "calories_kcal"}, {"DietaryProtein", "g", "protein_g"},
            {"DietaryCarbohydrates", "g", "carbs_g"},           {"DietaryFatTotal", "g", "fat_g"},
            {"DietaryFiber", "g", "fiber_g"},                   {"DietarySugar", "g", "sugar_g"},
            {"DietaryFatSaturated", "g", "saturated_fat_g"},    {"DietaryFatMonounsaturated", "g", "monounsaturated_fat_g"},
            {"DietaryFatPolyunsaturated", "g", "polyunsaturated_fat_g"},
            {"DietaryCholesterol", "mg", "cholesterol_mg"},     {"DietarySodium", "mg", "sodium_mg"},
            {"DietaryPotassium", "mg", "potassium_mg"},         {"DietaryCalcium", "mg", "calcium_mg"},
            {"DietaryMagnesium", "mg", "magnesium_mg"},         {"DietaryIron", "mg", "iron_mg"},
            {"DietaryZinc", "mg", "zinc_mg"},                   {"DietaryVitaminA", "mcg", "vitamin_a_ug"},
            {"DietaryVitaminB6", "mg", "vitamin_b6_mg"},        {"DietaryVitaminB12", "mcg", "vitamin_b12_ug"},
            {"DietaryVitaminC", "mg", "vitamin_c_mg"},          {"DietaryVitaminD", "mcg", "vitamin_d_ug"},
            {"DietaryVitaminE", "mg", "vitamin_e_mg"},          {"DietaryVitaminK", "mcg", "vitamin_k_ug"},
            {"DietaryFolate", "mcg", "folate_ug"},              {"DietaryCaffeine", "mg", "caffeine_mg"},
            {"DietaryWater", "mL", "water_ml"},
        };
        std::vector<NutritionCatalogRow> result;
        for (const auto &row : table)
            result.push_back({quantityID(row.name), unit(row.unit), QString::fromLatin1(row.key)});
        return result;
    }();
    return rows;
}

const std::vector<std::pair<unsigned, WorkoutActivityName>> &workoutActivityCatalog()
{
    static const std::vector<std::pair<unsigned, WorkoutActivityName>> rows = [] {
        struct Row
        {
            // Several codes may share one slug and name: 20 and 50 both give "strength_training".
            unsigned raw;
            const char *slug, *name;
        };
        // A code missing here falls through to the fallback in workoutActivity, which repeats the
        // 3000 row.
        const Row table[] = {
            {1, "american_football", "American Football"}, {4, "badminton", "Badminton"},
            {6, "basketball", "Basketball"},                {8, "boxing", "Boxen"},
            {9, "climbing", "Klettern"},                    {11, "cross_training", "Cross-Training"},
            {13, "cycling", "Radfahren"},                   {14, "dance", "Tanzen"},
            {16, "elliptical", "Crosstrainer"},             {20, "strength_training", "Krafttraining"},
            {21, "golf", "Golf"},                           {23, "handball", "Handball"},
            {24, "hiking", "Wandern"},                      {25, "hockey", "Hockey"},
            {28, "martial_arts", "Kampfsport"},             {31, "paddle_sports", "Paddeln"},
            {35, "rowing", "Rudern"},                       {37, "running", "Laufen"},
            {41, "football", "Fußball"},                    {44, "stair_climbing", "Treppensteigen"},
            {46, "swimming", "Schwimmen"},                  {47, "table_tennis", "Tischtennis"},
            {48, "tennis", "Tennis"},                       {50, "strength_training", "Krafttraining"},
            {51, "volleyball", "Volleyball"},               {52, "walking", "Gehen"},
            {56, "wrestling", "Ringen"},                    {57, "yoga", "Yoga"},
            {60, "cross_country_skiing", "Langlauf"},       {61, "downhill_skiing", "Ski Alpin"},
            {63, "hiit", "HIIT"},                           {65, "kickboxing", "Kickboxen"},
            {66, "pilates", "Pilates"},                     {67, "snowboarding", "Snowboarden"},
            {72, "tai_chi", "Tai-Chi"},                     {74, "hand_cycling", "Handbike"},
            {82, "triathlon", "Triathlon"},                 {84, "underwater_diving", "Tauchen"},
            {3000, "other", "Sonstiges Training"},
        };
        std::vector<std::pair<unsigned, WorkoutActivityName>> result;
        for (const auto &row : table)
            result.push_back({row.raw, {QString::fromUtf8(row.slug), QString::fromUtf8(row.name)}});
        return result;
    }();
    return rows;
}

const QStringList &workoutDetailMetricKeys()
{
    // Each key is the metric of a quantityCatalog row; "distance" covers three rows at once.
    static const QStringList keys{QStringLiteral("active_energy"),   QStringLiteral("distance"),
                                  QStringLiteral("cycling_speed"),   QStringLiteral("cycling_cadence"),
                                  QStringLiteral("cycling_power"),   QStringLiteral("swimming_stroke_count"),
                                  QStringLiteral("underwater_depth"), QStringLiteral("water_temperature")};
    return keys;
}

WorkoutActivityName workoutActivity(unsigned rawValue)
{
    // A linear scan where the first matching code wins; an unknown code returns the same slug and
    // name as the 3000 row.
    for (const auto &[raw, name] : workoutActivityCatalog())
        if (raw == rawValue)
            return name;
    return {QStringLiteral("other"), QStringLiteral("Sonstiges Training")};
}

QString swimmingStrokeStyleName(int rawValue)
{
    // Codes 1 to 6 index the table directly; 0, negatives and anything above 6 return "unknown".
    static const char *const names[] = {"unknown", "mixed", "freestyle", "backstroke", "breaststroke", "butterfly", "kickboard"};
    if (rawValue < 1 || rawValue > 6)
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[rawValue]);
}

QString sleepValueName(int rawValue)
{
    // Codes 0 to 5 index the table, e.g. 4 gives "deep"; any other value, negatives included,
    // gives "unknown".
    static const char *const names[] = {"inbed", "asleep", "awake", "core", "deep", "rem"};
    if (rawValue < 0 || rawValue > 5)
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[rawValue]);
}

namespace {

// Resolves identifiers to types the store knows and drops any that anyType cannot resolve, then
// appends the always types. The first occurrence of each identifier keeps its place, so a type
// named in both lists appears once.
QList<HealthType> collect(const HealthTypes &types, const QStringList &identifiers, const QList<HealthType> &always)
{
    QList<HealthType> result;
    QSet<QString> seen;
    auto add = [&](const HealthType &type) {
        if (!seen.contains(type.identifier)) {
            seen.insert(type.identifier);
            result << type;
        }
    };
    for (const auto &identifier : identifiers)
        if (const auto type = types.anyType(identifier))
            add(*type);
    for (const auto &type : always)
        add(type);
    return result;
}

} // namespace

QList<HealthType> healthKitShareTypes(const HealthTypes &types)
{
    // Names 20 quantity identifiers, including DistanceWheelchair, which quantityCatalog does not
    // have.
    QStringList identifiers;
    for (const char *name : {"StepCount", "FlightsClimbed", "ActiveEnergyBurned", "BasalEnergyBurned",
                             "DistanceWalkingRunning", "DistanceCycling", "DistanceSwimming", "DistanceWheelchair",
                             "HeartRate", "RestingHeartRate", "HeartRateVariabilitySDNN", "OxygenSaturation",
                             "RespiratoryRate", "VO2Max", "BodyTemperature", "BodyMass", "BodyMassIndex",
                             "BodyFatPercentage", "BloodPressureSystolic", "BloodPressureDiastolic"})
        identifiers << quantityID(name);
    // Takes the first twelve of the 26 nutrition rows by position.
    for (size_t i = 0; i < 12; ++i)
        identifiers << nutritionCatalog()[i].identifier;
    identifiers << QString::fromLatin1(HealthTypeID::sleepAnalysis);
    return collect(types, identifiers, {types.workoutType()});
}

QList<HealthType> healthKitReadTypes(const HealthTypes &types)
{
    // Broader than the share list: every quantity and nutrition row, plus DistanceWheelchair,
    // sleep analysis, workouts and workout routes.
    QStringList identifiers;
    for (const auto &row : quantityCatalog())
        identifiers << row.identifier;
    identifiers << quantityID("DistanceWheelchair") << QString::fromLatin1(HealthTypeID::sleepAnalysis);
    for (const auto &row : nutritionCatalog())
        identifiers << row.identifier;
    return collect(types, identifiers, {types.workoutType(), types.workoutRouteType()});
}

QString quantityStreamID(const QString &identifier)
{
    // e.g. "quantity:HKQuantityTypeIdentifierHeartRate".
    return QStringLiteral("quantity:") + identifier;
}

const QStringList &healthKitSyncStreamIDs()
{
    static const QStringList streams = [] {
        QStringList result;
        for (const auto &row : quantityCatalog())
            result << quantityStreamID(row.identifier);
        // The three fixed streams come after the quantity streams, so their positions move
        // whenever quantity rows are added or removed.
        result << sleepStreamID << workoutStreamID << nutritionStreamID;
        return result;
    }();
    return streams;
}

QStringList rotatingWindow(const QStringList &elements, int offset, int count)
{
    const auto n = elements.size();
    // An empty list or a count of zero or less gives an empty result; a count above the list size
    // is capped, so no element repeats.
    if (n == 0 || count <= 0)
        return {};
    // The double modulo maps any offset, negative ones included, into 0..n-1. With n = 5 and
    // offset -2: -2 % 5 is -2, adding 5 gives 3, so the window starts at index 3, and a count of 7
    // yields indices 3, 4, 0, 1, 2.
    const auto start = ((offset % n) + n) % n;
    QStringList result;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, n); ++i)
        result << elements[(start + i) % n];
    return result;
}

} // namespace brevaro
