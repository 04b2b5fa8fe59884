/*
 * Turns health-store samples and measurements into upload fields: source and metadata maps,
 * per-workout measurement selection, swimming summaries, a merged time-ordered track and daily
 * nutrition records. The functions are free and keep no state between calls. They either return
 * new values or write into a caller's StringMap with insert_or_assign, so a later write replaces
 * an earlier value for the same key. The track merge uses the local NearestWalk helper, which
 * pairs each point with the closest sample of each sensor list and needs the points visited in
 * ascending time. Numbers become text through formatDecimal, with a fixed number of decimals for
 * each field.
 */
#include "healthkit/HealthKitConversions.h"

#include "healthkit/HealthKitCatalog.h"
#include "model/Iso8601.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brevaro {

namespace {

double seconds(Timestamp::duration duration)
{
    // Converts any chrono duration to fractional seconds, e.g. 1500 ms gives 1.5.
    return std::chrono::duration<double>(duration).count();
}

// Finds, for ascending query times, the nearest entry of a list: the first of equally near
// entries in list order wins. Linear over the list and the queries together.
class NearestWalk
{
public:
    // Each entry pairs a time with an index into the caller's list; nearest returns that index,
    // not the entry's position after sorting.
    explicit NearestWalk(std::vector<std::pair<Timestamp, size_t>> entries) : m_entries(std::move(entries))
    {
        // Stable: entries with equal times keep their list order.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // m_runStart[i] is the first sorted position with the same time as entry i, e.g. times 5,
        // 5, 7 give 0, 0, 2. This makes the earlier candidate the earliest-listed entry of a tie.
        m_runStart.resize(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_runStart[i] = i > 0 && m_entries[i].first == m_entries[i - 1].first ? m_runStart[i - 1] : i;
    }

    // Queries must come in ascending time. Gives the list index and the distance in seconds.
    std::optional<std::pair<size_t, double>> nearest(Timestamp time)
    {
        if (m_entries.empty())
            return std::nullopt;
        // m_next only moves forward, which is why queries must come in ascending time. After the
        // loop, everything before m_next is at or before the query, and m_next is the first entry
        // after it.
        while (m_next < m_entries.size() && m_entries[m_next].first <= time)
            ++m_next;
        std::optional<std::pair<size_t, double>> best;
        if (m_next > 0) {
            const auto &before = m_entries[m_runStart[m_next - 1]];
            best = {before.second, seconds(time - before.first)};
        }
        if (m_next < m_entries.size()) {
            // Because the sort is stable, the entry at m_next is already the earliest-listed entry
            // of its run.
            const auto &after = m_entries[m_next];
            const double distance = seconds(after.first - time);
            // On equal distances the lower list index wins: entries at 10 s (index 2) and 20 s
            // (index 0), queried at 15 s, are both 5 s away, so index 0 is chosen.
            if (!best || distance < best->second || (distance == best->second && after.second < best->first))
                best = {after.second, distance};
        }
        return best;
    }

private:
    std::vector<std::pair<Timestamp, size_t>> m_entries;
    std::vector<size_t> m_runStart;
    // A cursor kept between calls; it is what keeps the walk linear over all queries together.
    size_t m_next = 0;
};

NearestWalk walkOver(const std::vector<HealthKitMeasurement> &values)
{
    std::vector<std::pair<Timestamp, size_t>> entries;
    entries.reserve(values.size());
    // Keys each measurement by its start time and its index in values.
    for (size_t i = 0; i < values.size(); ++i)
        entries.emplace_back(values[i].startAt, i);
    return NearestWalk(std::move(entries));
}

double total(const std::vector<HealthKitMeasurement> &values)
{
    // A plain sum of the values; an empty list gives 0.
    return std::accumulate(values.begin(), values.end(), 0.0,
                           [](double sum, const HealthKitMeasurement &m) { return sum + m.value; });
}

void putNonEmpty(StringMap &map, const char *key, const QString &value)
{
    // Empty texts are left out instead of being stored as empty entries; an existing key is
    // overwritten.
    if (!value.isEmpty())
        map.insert_or_assign(QString::fromLatin1(key), value);
}

} // namespace

QString formatDecimal(double value, int decimals)
{
    // e.g. formatDecimal(3.14159, 2) gives "3.14"; QString::asprintf does not apply the locale.
    return QString::asprintf("%.*f", decimals, value);
}

QString uuidText(const QUuid &uuid)
{
    return healthUuidText(uuid);
}

bool isOwnSample(const HealthSample &sample)
{
    static const QString key = QString::fromLatin1(HealthMetadataKey::syncIdentifier);
    const auto syncID = sample.metadataString(key);
    // A missing sync identifier, or one without the prefix, marks the sample as not the app's own.
    return syncID && syncID->startsWith(QLatin1String(ownSyncIdentifierPrefix));
}

StringMap sourceMetadata(const HealthSample &sample, const QString &healthKitType)
{
    StringMap map;
    // healthkit_type, source_name and source_bundle_identifier are always present, and are empty
    // when the sample has no source; every other source and device field appears only when it is
    // non-empty.
    map.emplace(QStringLiteral("healthkit_type"), healthKitType);
    const HealthSource source = sample.source ? *sample.source : HealthSource{};
    map.emplace(QStringLiteral("source_name"), source.name);
    map.emplace(QStringLiteral("source_bundle_identifier"), source.bundleIdentifier);
    putNonEmpty(map, "source_version", source.version);
    putNonEmpty(map, "source_product_type", source.productType);
    if (const auto &device = sample.device) {
        putNonEmpty(map, "device_name", device->name);
        putNonEmpty(map, "device_manufacturer", device->manufacturer);
        putNonEmpty(map, "device_model", device->model);
        putNonEmpty(map, "device_hardware_version", device->hardwareVersion);
        putNonEmpty(map, "device_firmware_version", device->firmwareVersion);
        putNonEmpty(map, "device_software_version", device->softwareVersion);
    }
    return map;
}

void copyHealthKitMetadata(const HealthSample &object, StringMap &into)
{
    if (!object.metadata)
        return;
    for (const auto &[key, value] : *object.metadata) {
        QString text;
        // Only text, number and date values are copied. Other value kinds, such as quantities, and
        // empty texts leave text empty and are skipped. Numbers use the shortest round-trip form,
        // so 72.5 stays "72.5".
        if (const auto *string = std::get_if<QString>(&value))
            text = *string;
        else if (const auto *number = std::get_if<double>(&value))
            text = QString::number(*number, 'g', QLocale::FloatingPointShortest);
        else if (const auto *date = std::get_if<HealthTime>(&value))
            text = formatIso8601(*date);
        if (!text.isEmpty())
            into.insert_or_assign(QStringLiteral("healthkit_metadata_") + key, text);
    }
}

std::vector<HealthKitMeasurement> measurements(const std::vector<HealthKitMeasurement> &all, const QString &metric,
                                               const HealthSample &workout)
{
    std::vector<HealthKitMeasurement> kept;
    // Keeps samples of the metric whose start lies within the workout, both ends included; the
    // sample's end time is not checked.
    for (const auto &m : all)
        if (m.metric == metric && m.startAt >= workout.startDate && m.startAt <= workout.endDate)
            kept.push_back(m);
    const QString bundle = workout.source ? workout.source->bundleIdentifier : QString();
    const auto key = QStringLiteral("source_bundle_identifier");
    std::vector<HealthKitMeasurement> own;
    // Narrows the result to samples whose source_bundle_identifier equals the workout's. If none
    // match, the whole in-workout set is returned instead. With no workout source the bundle is
    // empty, so only samples with an empty bundle entry count as own. List order is kept.
    for (const auto &m : kept) {
        const auto found = m.metadata.find(key);
        if (found != m.metadata.end() && found->second == bundle)
            own.push_back(m);
    }
    return own.empty() ? kept : own;
}

double metadataQuantity(const HealthSample &object, const QString &key, const HealthUnit &unit)
{
    const auto *value = object.metadataValue(key);
    const auto *quantity = value ? std::get_if<HealthQuantity>(value) : nullptr;
    // Returns 0 when the key is missing, the value is no quantity, or the conversion fails, so
    // callers cannot tell an absent value from zero.
    if (!quantity)
        return 0;
    return quantity->unit.convert(quantity->value, unit).value_or(0);
}

double timeWeightedAverage(const std::vector<HealthKitMeasurement> &values)
{
    double weighted = 0;
    double weights = 0;
    for (const auto &m : values) {
        // The weight is the duration in seconds, with a minimum of 1 so instant samples still
        // count: 10 over 60 s and 20 with no duration give (600 + 20) / 61 ≈ 10.16. An empty list
        // gives 0.
        const double weight = std::max(1.0, seconds(m.endAt - m.startAt));
        weighted += m.value * weight;
        weights += weight;
    }
    return weights > 0 ? weighted / weights : 0;
}

std::map<QString, std::vector<HealthKitMeasurement>> groupedByStrokeStyle(const std::vector<HealthKitMeasurement> &values)
{
    std::map<QString, std::vector<HealthKitMeasurement>> groups;
    const auto key = QStringLiteral("swimming_stroke_style");
    for (const auto &m : values) {
        const auto found = m.metadata.find(key);
        // Samples without a style entry are grouped under "unknown"; std::map keeps the groups
        // sorted by style text.
        groups[found != m.metadata.end() ? found->second : QStringLiteral("unknown")].push_back(m);
    }
    return groups;
}

std::vector<HealthKitWorkoutTrackPoint> mergedTrack(const std::vector<HealthKitWorkoutTrackPoint> &route,
                                                    const std::vector<TimedHeartRate> &heartRates,
                                                    const std::vector<HealthKitMeasurement> &depths,
                                                    const std::vector<HealthKitMeasurement> &waterTemperatures,
                                                    const std::vector<HealthKitMeasurement> &strokeCounts)
{
    // Route points are copied as they are; each depth, temperature and stroke-count sample adds a
    // point that carries only its start time.
    std::vector<HealthKitWorkoutTrackPoint> points = route;
    points.reserve(route.size() + depths.size() + waterTemperatures.size() + strokeCounts.size());
    for (const auto *list : {&depths, &waterTemperatures, &strokeCounts})
        for (const auto &m : *list) {
            HealthKitWorkoutTrackPoint sensor;
            sensor.recordedAt = m.startAt;
            points.push_back(std::move(sensor));
        }
    // The stable sort keeps route points ahead of sensor points at the same time, and sensor
    // points in depth, temperature, stroke order. This ascending order is also what the
    // NearestWalk cursors below require.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto &a, const auto &b) { return a.recordedAt < b.recordedAt; });

    std::vector<std::pair<Timestamp, size_t>> heartEntries;
    heartEntries.reserve(heartRates.size());
    for (size_t i = 0; i < heartRates.size(); ++i)
        heartEntries.emplace_back(heartRates[i].date, i);
    NearestWalk heart(std::move(heartEntries));
    auto depth = walkOver(depths);
    auto temperature = walkOver(waterTemperatures);
    auto strokes = walkOver(strokeCounts);
    const auto styleKey = QStringLiteral("swimming_stroke_style");

    // Each point takes the nearest reading from each list if it lies within reach, limits
    // included: 30 s for heart rate, depth and strokes, 60 s for water temperature. A sensor point
    // finds a sample at distance 0, so a depth point always gets a depth.
    for (auto &point : points) {
        if (const auto near = heart.nearest(point.recordedAt); near && near->second <= 30)
            point.heartRateBpm = heartRates[near->first].value;
        // Depth and stroke count go into the text variables with 2 and 0 decimals; heart rate and
        // temperature go into typed fields.
        if (const auto near = depth.nearest(point.recordedAt); near && near->second <= 30)
            point.variables.insert_or_assign(QStringLiteral("underwater_depth_m"),
                                             formatDecimal(depths[near->first].value, 2));
        if (const auto near = temperature.nearest(point.recordedAt); near && near->second <= 60)
            point.temperatureC = waterTemperatures[near->first].value;
        if (const auto near = strokes.nearest(point.recordedAt); near && near->second <= 30) {
            const auto &m = strokeCounts[near->first];
            point.variables.insert_or_assign(QStringLiteral("swimming_stroke_count"), formatDecimal(m.value, 0));
            // The style is copied only from the matched stroke sample, so a point with no stroke
            // match gets no style.
            if (const auto style = m.metadata.find(styleKey); style != m.metadata.end())
                point.variables.insert_or_assign(styleKey, style->second);
        }
    }
    return points;
}

void addSwimmingVariables(const HealthSample &workout, const std::vector<HealthKitMeasurement> &strokeCounts,
                          const std::vector<HealthKitMeasurement> &depths,
                          const std::vector<HealthKitMeasurement> &waterTemperatures, StringMap &into)
{
    const unsigned activity = workout.workout ? workout.workout->activityType : 0;
    // Returns early unless the activity code is 46 or 84 (swimming and underwater_diving in the
    // catalogue) or a sensor list has data. A sample without workout details counts as code 0.
    if (activity != 46 && activity != 84 && strokeCounts.empty() && depths.empty() && waterTemperatures.empty())
        return;
    auto put = [&](const QString &key, double value, int decimals) { into.insert_or_assign(key, formatDecimal(value, decimals)); };
    if (!strokeCounts.empty()) {
        put(QStringLiteral("swimming_stroke_count"), total(strokeCounts), 0);
        // Per-style totals use keys such as "swimming_strokes_freestyle", with the style text
        // taken as it is.
        for (const auto &[style, group] : groupedByStrokeStyle(strokeCounts))
            put(QStringLiteral("swimming_strokes_") + style, total(group), 0);
    }
    // maximum and minimum dereference their result, so they are only called behind the non-empty
    // checks below.
    auto maximum = [](const std::vector<HealthKitMeasurement> &values) {
        return std::max_element(values.begin(), values.end(), [](const auto &a, const auto &b) { return a.value < b.value; })->value;
    };
    auto minimum = [](const std::vector<HealthKitMeasurement> &values) {
        return std::min_element(values.begin(), values.end(), [](const auto &a, const auto &b) { return a.value < b.value; })->value;
    };
    if (!depths.empty()) {
        put(QStringLiteral("swimming_average_depth_m"), timeWeightedAverage(depths), 2);
        put(QStringLiteral("swimming_max_depth_m"), maximum(depths), 2);
    }
    if (!waterTemperatures.empty()) {
        put(QStringLiteral("swimming_average_water_temperature_c"), timeWeightedAverage(waterTemperatures), 1);
        put(QStringLiteral("swimming_min_water_temperature_c"), minimum(waterTemperatures), 1);
        put(QStringLiteral("swimming_max_water_temperature_c"), maximum(waterTemperatures), 1);
    }
    // The lap length is converted to metres and written only when positive, since 0 stands for
    // absent or unconvertible.
    const double lap = metadataQuantity(workout, QString::fromLatin1(HealthMetadataKey::lapLength),
                                        *HealthUnit::fromString(QStringLiteral("m")));
    if (lap > 0)
        put(QStringLiteral("swimming_pool_length_m"), lap, 1);
    if (const auto swolf = workout.metadataNumber(QString::fromLatin1(HealthMetadataKey::swolfScore)))
        put(QStringLiteral("swimming_swolf_score"), *swolf, 1);
    if (const auto location = workout.metadataNumber(QString::fromLatin1(HealthMetadataKey::swimmingLocationType))) {
        // Compared as a number: a stored value that is no whole number (or not finite) is simply unknown.
        const double raw = *location;
        into.insert_or_assign(QStringLiteral("swimming_location"),
                              raw == 1 ? QStringLiteral("pool") : raw == 2 ? QStringLiteral("open_water") : QStringLiteral("unknown"));
        // The raw number is kept as well: a value of 2 gives "open_water" with raw "2".
        into.insert_or_assign(QStringLiteral("swimming_location_raw"), QString::number(*location, 'g', QLocale::FloatingPointShortest));
    }
}

bool isEBikeFlowWorkout(const HealthSample &workout)
{
    const HealthSource source = workout.source ? *workout.source : HealthSource{};
    const auto brand = workout.metadataString(QString::fromLatin1(HealthMetadataKey::workoutBrandName));
    // Source name, bundle identifier and brand are joined with spaces and lowercased, so the
    // substring tests ignore case; a missing source or brand adds empty parts.
    const QString joined = (source.name + u' ' + source.bundleIdentifier + u' ' + brand.value_or(QString())).toLower();
    return joined.contains(QLatin1String("bosch")) || joined.contains(QLatin1String("ebike flow"))
        || joined.contains(QLatin1String("ebikeflow"));
}

std::optional<HealthKitNutrition> dailyNutrition(const NutritionBucket &bucket)
{
    if (bucket.values.empty())
        return std::nullopt;
    HealthKitNutrition total;
    // The id is built from the bucket's seconds since the epoch and the lowercased source with
    // only spaces replaced: source "Food Log" ends the id with "-food-log". The same day and
    // source always give the same id.
    const auto secondsSinceEpoch = std::chrono::duration_cast<std::chrono::seconds>(bucket.date.time_since_epoch()).count();
    total.id = QStringLiteral("apple-health-nutrition-") + QString::number(secondsSinceEpoch) + u'-'
        + bucket.source.toLower().replace(u' ', u'-');
    // The record is logged twelve hours after the bucket's date.
    total.loggedAt = bucket.date + std::chrono::hours(12);
    total.meal = QStringLiteral("daily");
    total.foodName = bucket.source + QStringLiteral(" · Apple Health Tagesbilanz");
    total.quantityG = 0;
    // take returns 0 for a missing key, so an absent macronutrient becomes 0 rather than staying
    // unset.
    auto take = [&](const char *key) {
        const auto found = bucket.values.find(QString::fromLatin1(key));
        return found == bucket.values.end() ? 0.0 : found->second;
    };
    total.caloriesKcal = take("calories_kcal");
    total.proteinG = take("protein_g");
    total.carbsG = take("carbs_g");
    total.fatG = take("fat_g");
    total.fiberG = take("fiber_g");
    static const QStringList fixed{QStringLiteral("calories_kcal"), QStringLiteral("protein_g"), QStringLiteral("carbs_g"),
                                   QStringLiteral("fat_g"), QStringLiteral("fiber_g")};
    // Every key other than the five fixed ones goes into micronutrients unchanged, under the same
    // key as in the bucket.
    for (const auto &[key, value] : bucket.values)
        if (!fixed.contains(key))
            total.micronutrients.emplace(key, value);
    total.source = QStringLiteral("apple_health");
    return total;
}

} // namespace brevaro
