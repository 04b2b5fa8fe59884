/*
 * Turns workout records into display text and values for the dashboard. All lookups into the
 * free-form variables go through one recursive search that returns the first matching key within a
 * depth limit. numberVariable and textVariable convert what that search finds, workoutMetricRows
 * adds optional swimming rows from them, and the assist-mode list is read from two keys. Activity
 * types are mapped two ways: by ordered substring tests for symbols and by exact lower-case keys
 * for labels. Track helpers pick one value per point by colour mode and drop points whose
 * coordinates are missing or out of range.
 */
#include "dashboard/WorkoutRules.h"

#include "dashboard/MetricRules.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

namespace brevaro::dashboard {

namespace {

// printf-style, in the app's locale: "8,200 km", never "8.200 km".
QString cFormat(const char *format, auto... values)
{
    // Every argument becomes a double, so formats must use floating conversions such as %.0f even
    // for whole counts.
    return formatLocalized(QString::fromUtf8(format), {double(values)...});
}

bool containsAny(const QString &text, std::initializer_list<const char16_t *> parts)
{
    // A plain case-sensitive substring test; callers lower-case the text first.
    return std::any_of(parts.begin(), parts.end(), [&](const char16_t *part) { return text.contains(QStringView(part)); });
}

std::optional<JSONValue> findIn(const QString &key, const JSONValue &value, int depth)
{
    // Nesting deeper than the limit is not searched, which also bounds recursion on deeply nested
    // input.
    if (depth > maxVariableDepth)
        return std::nullopt;
    if (value.isObject()) {
        const JSONObject &object = value.toObject();
        // A key on the current object wins before any child is searched, so {"a": {"k": 1}, "k":
        // 2} yields 2.
        if (const auto found = object.find(key); found != object.end())
            return found->second;
        // Children are then searched depth-first, and the first hit in iteration order is
        // returned.
        for (const auto &[name, child] : object) {
            if (auto hit = findIn(key, child, depth + 1))
                return hit;
        }
    } else if (value.isArray()) {
        for (const JSONValue &child : value.toArray()) {
            if (auto hit = findIn(key, child, depth + 1))
                return hit;
        }
    }
    return std::nullopt;
}

void flattenInto(std::vector<std::pair<QString, QString>> &out, const JSONObject &object, const QString &prefix,
                 int depth)
{
    for (const auto &[key, value] : object) {
        // Nested keys are joined with dots: {"a": {"b": true}} yields the pair ("a.b", "true").
        const QString path = prefix.isEmpty() ? key : prefix + u'.' + key;
        switch (value.kind()) {
        case JSONValue::Kind::string:
            out.emplace_back(path, value.toString());
            break;
        case JSONValue::Kind::number:
            out.emplace_back(path, formatNumber(value.toNumber()));
            break;
        case JSONValue::Kind::boolean:
            out.emplace_back(path, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case JSONValue::Kind::array:
            // Arrays are summarised by their length rather than expanded; three elements give "3
            // Werte".
            out.emplace_back(path, QString::number(value.toArray().size()) + QStringLiteral(" Werte"));
            break;
        case JSONValue::Kind::null:
            out.emplace_back(path, QStringLiteral("null"));
            break;
        case JSONValue::Kind::object:
            // The top level is depth 0; an object that would go past maxVariableDepth is shown as
            // an ellipsis instead of its contents.
            if (depth >= maxVariableDepth)
                out.emplace_back(path, QStringLiteral("…"));
            else
                flattenInto(out, value.toObject(), path, depth + 1);
            break;
        }
    }
}

// The shortest text that reads back as the same number, with a fraction part ("25.0").
QString shortestNumberText(double value)
{
    // 64 characters is ample for the shortest form of any double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 25.0 prints as "25" and gets ".0" appended. "2.5" and "1e+21" already read as non-integers,
    // and nan or inf are left bare.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

std::optional<JSONValue> findInWorkout(const Workout &workout, const QString &key)
{
    // A workout without variables finds nothing, without building an object to search.
    if (!workout.variables)
        return std::nullopt;
    return findIn(key, JSONValue(*workout.variables), 0);
}

} // namespace

QString workoutSymbolName(const QString &activityType)
{
    const QString type = activityType.toLower();
    // Tests run in order and the first match wins, so "trail_running" gives the running symbol;
    // unmatched types get the mixed-cardio symbol.
    if (containsAny(type, {u"run", u"lauf"}))
        return QStringLiteral("figure.run");
    if (containsAny(type, {u"cycl", u"bike", u"rad"}))
        return QStringLiteral("figure.outdoor.cycle");
    if (containsAny(type, {u"swim", u"schwimm"}))
        return QStringLiteral("figure.pool.swim");
    if (containsAny(type, {u"walk", u"hik", u"wander"}))
        return QStringLiteral("figure.walk");
    if (containsAny(type, {u"strength", u"kraft"}))
        return QStringLiteral("dumbbell.fill");
    return QStringLiteral("figure.mixed.cardio");
}

QString workoutActivityLabel(const QString &activityType)
{
    // Built once on first call; keys must be lower case because the lookup lower-cases its input.
    static const std::map<QString, QString> labels{
        {QStringLiteral("cycling"), QStringLiteral("Radfahren")},
        {QStringLiteral("running"), QStringLiteral("Laufen")},
        {QStringLiteral("walking"), QStringLiteral("Gehen")},
        {QStringLiteral("hiking"), QStringLiteral("Wandern")},
        {QStringLiteral("swimming"), QStringLiteral("Schwimmen")},
        {QStringLiteral("strength"), QStringLiteral("Krafttraining")},
        {QStringLiteral("strength_training"), QStringLiteral("Krafttraining")},
        {QStringLiteral("rowing"), QStringLiteral("Rudern")},
        {QStringLiteral("football"), QStringLiteral("Fußball")},
        {QStringLiteral("basketball"), QStringLiteral("Basketball")},
        {QStringLiteral("boxing"), QStringLiteral("Boxen")},
        {QStringLiteral("climbing"), QStringLiteral("Klettern")},
        {QStringLiteral("cross_training"), QStringLiteral("Cross-Training")},
        {QStringLiteral("elliptical"), QStringLiteral("Crosstrainer")},
        {QStringLiteral("golf"), QStringLiteral("Golf")},
        {QStringLiteral("handball"), QStringLiteral("Handball")},
        {QStringLiteral("hockey"), QStringLiteral("Hockey")},
        {QStringLiteral("hiit"), QStringLiteral("HIIT")},
        {QStringLiteral("martial_arts"), QStringLiteral("Kampfsport")},
        {QStringLiteral("paddle_sports"), QStringLiteral("Paddeln")},
        {QStringLiteral("pilates"), QStringLiteral("Pilates")},
        {QStringLiteral("stair_climbing"), QStringLiteral("Treppensteigen")},
        {QStringLiteral("table_tennis"), QStringLiteral("Tischtennis")},
        {QStringLiteral("tennis"), QStringLiteral("Tennis")},
        {QStringLiteral("triathlon"), QStringLiteral("Triathlon")},
        {QStringLiteral("volleyball"), QStringLiteral("Volleyball")},
        {QStringLiteral("wrestling"), QStringLiteral("Ringen")},
        {QStringLiteral("yoga"), QStringLiteral("Yoga")},
    };
    const auto found = labels.find(activityType.toLower());
    // Only exact keys match, so "trail_running" falls back to the generic label even though
    // workoutSymbolName finds a run in it.
    return found != labels.end() ? found->second : QStringLiteral("Sonstiges Training");
}

QString workoutSourceLabel(const QString &source)
{
    return sourceLabel(source);
}

QString workoutTitle(const Workout &workout)
{
    // A named workout keeps its own name; otherwise the activity label stands in.
    return workout.name.isEmpty() ? workoutActivityLabel(workout.activityType) : workout.name;
}

QString trackModeTitle(TrackColorMode mode)
{
    switch (mode) {
    case TrackColorMode::altitude:
        return QStringLiteral("Höhe");
    case TrackColorMode::heartRate:
        return QStringLiteral("Herzfrequenz");
    case TrackColorMode::speed:
        return QStringLiteral("Geschwindigkeit");
    }
    // Reached only for values outside the three enumerators.
    return {};
}

std::optional<double> trackValue(const WorkoutTrackPoint &point, TrackColorMode mode)
{
    switch (mode) {
    case TrackColorMode::altitude:
        return point.altitudeMeters;
    case TrackColorMode::heartRate:
        return point.heartRateBpm;
    case TrackColorMode::speed:
        return point.speedMps;
    }
    return std::nullopt;
}

std::vector<WorkoutTrackPoint> mappablePoints(const Workout &workout)
{
    std::vector<WorkoutTrackPoint> points;
    if (!workout.track)
        return points;
    points.reserve(workout.track->size());
    for (const WorkoutTrackPoint &p : *workout.track) {
        // Both coordinates must be present and within ±90 and ±180 inclusive. A point at latitude
        // 91, or without a longitude, is dropped, and the rest keep their order.
        if (p.latitude && p.longitude && *p.latitude >= -90 && *p.latitude <= 90 && *p.longitude >= -180
            && *p.longitude <= 180)
            points.push_back(p);
    }
    return points;
}

std::vector<WorkoutMetricRow> workoutMetricRows(const Workout &w, const QString &startText)
{
    // Missing values show as zero instead of hiding the row, so the first fourteen rows are always
    // present.
    const auto v = [](const std::optional<double> &value) { return value.value_or(0); };
    std::vector<WorkoutMetricRow> rows{
        {QStringLiteral("Quelle"), sourceLabel(w.source), {}},
        {QStringLiteral("Quell-ID"), w.sourceId, {}},
        {QStringLiteral("Beginn"), startText, {}},
        {QStringLiteral("Dauer"), formatDuration(w.elapsedSeconds), {}},
        {QStringLiteral("Bewegungszeit"), formatDuration(v(w.movingSeconds)), {}},
        {QStringLiteral("Distanz"), cFormat("%.3f km", v(w.distanceMeters) / 1000), {}},
        {QStringLiteral("Aktive Energie"), cFormat("%.0f kcal", v(w.activeEnergyKcal)), {}},
        {QStringLiteral("Höhenmeter"), cFormat("%.0f m", v(w.elevationGainMeters)), TrackColorMode::altitude},
        {QStringLiteral("Herzfrequenz Ø / max"),
         cFormat("%.0f / %.0f bpm", v(w.averageHeartRateBpm), v(w.maxHeartRateBpm)), TrackColorMode::heartRate},
        {QStringLiteral("Geschwindigkeit Ø / max"), cFormat("%.2f / %.2f m/s", v(w.averageSpeedMps), v(w.maxSpeedMps)),
         TrackColorMode::speed},
        {QStringLiteral("Kadenz"), cFormat("%.1f rpm", v(w.averageCadenceRpm)), {}},
        {QStringLiteral("Leistung Ø / max"), cFormat("%.0f / %.0f W", v(w.averagePowerWatts), v(w.maxPowerWatts)), {}},
        {QStringLiteral("Schritte"), QString::number(w.steps.value_or(0)), {}},
        {QStringLiteral("Gerät"), w.deviceName.value_or(QStringLiteral("—")), {}},
    };
    const auto number = [&](const char *key) { return numberVariable(w, QString::fromLatin1(key)); };
    const auto depth = number("swimming_average_depth_m");
    const auto maxDepth = number("swimming_max_depth_m");
    // Depth is shown only when both the average and the maximum are known.
    if (depth && maxDepth)
        rows.push_back({QStringLiteral("Unterwassertiefe Ø / max"), cFormat("%.2f / %.2f m", *depth, *maxDepth), {}});
    if (const auto water = number("swimming_average_water_temperature_c")) {
        // A missing minimum or maximum falls back to the average: an average of 24.5 alone reads
        // 24.5 / 24.5 / 24.5 °C.
        const double low = number("swimming_min_water_temperature_c").value_or(*water);
        const double high = number("swimming_max_water_temperature_c").value_or(*water);
        rows.push_back({QStringLiteral("Wassertemperatur Ø / min / max"),
                        cFormat("%.1f / %.1f / %.1f °C", *water, low, high), {}});
    }
    if (const auto strokes = number("swimming_stroke_count"))
        rows.push_back({QStringLiteral("Schwimmzüge"), cFormat("%.0f", *strokes), {}});
    if (const auto swolf = number("swimming_swolf_score"))
        rows.push_back({QStringLiteral("SWOLF"), cFormat("%.1f", *swolf), {}});
    if (const auto pool = number("swimming_pool_length_m"))
        rows.push_back({QStringLiteral("Beckenlänge"), cFormat("%.1f m", *pool), {}});
    if (const auto location = textVariable(w, QStringLiteral("swimming_location"))) {
        QString text = *location;
        // Two known values are translated; any other location text is shown as it stands.
        if (text == u"pool")
            text = QStringLiteral("Becken");
        else if (text == u"open_water")
            text = QStringLiteral("Freiwasser");
        rows.push_back({QStringLiteral("Schwimmort"), text, {}});
    }
    return rows;
}

std::optional<JSONValue> findVariable(const QString &key, const JSONValue &root)
{
    return findIn(key, root, 0);
}

std::optional<double> numberVariable(const Workout &workout, const QString &key)
{
    const auto found = findInWorkout(workout, key);
    if (!found)
        return std::nullopt;
    // Numbers are taken as they are; strings must parse completely.
    if (found->isNumber())
        return found->toNumber();
    if (found->isString()) {
        const std::string text = found->toString().toStdString();
        double value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole string must be a number: "12.5" gives 12.5, but "12.5 m", " 12", "+12" and the
        // empty string give nothing.
        if (!text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> textVariable(const Workout &workout, const QString &key)
{
    const auto found = findInWorkout(workout, key);
    if (!found)
        return std::nullopt;
    if (found->isString())
        return found->toString();
    // Numbers come back in shortest round-trip form with a fraction part, so 25 reads "25.0".
    if (found->isNumber())
        return shortestNumberText(found->toNumber());
    if (found->isBool())
        return found->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays, objects and null yield nothing.
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> flattenVariables(const JSONObject &variables, const QString &prefix)
{
    std::vector<std::pair<QString, QString>> out;
    // Starts at depth 0, the same count findIn uses.
    flattenInto(out, variables, prefix, 0);
    return out;
}

QString boschAssistModeName(const QString &code, const QSet<QString> &allCodes)
{
    static const std::map<QString, QString> names{
        {QStringLiteral("A100M00040"), QStringLiteral("ECO")},   {QStringLiteral("A100ECOP37"), QStringLiteral("ECO+")},
        {QStringLiteral("A100M00030"), QStringLiteral("TOUR")},  {QStringLiteral("A100MAAAA0"), QStringLiteral("TOUR+")},
        {QStringLiteral("A100M00020"), QStringLiteral("SPORT")}, {QStringLiteral("A100M00010"), QStringLiteral("TURBO")},
        {QStringLiteral("A100M0AUTO"), QStringLiteral("AUTO")},  {QStringLiteral("A100EAAAB0"), QStringLiteral("eMTB")},
        {QStringLiteral("A100MSPIC7"), QStringLiteral("eMTB+")}, {QStringLiteral("A100MSPIC8"), QStringLiteral("eMTB+")},
        {QStringLiteral("A100MAAAB0"), QStringLiteral("eMTB-shortcrank")},
        {QStringLiteral("A100G0AUTO"), QStringLiteral("AUTO")},  {QStringLiteral("A100GAAAA0"), QStringLiteral("TURBO")},
        {QStringLiteral("A100GAAAD0"), QStringLiteral("ECO")},   {QStringLiteral("A100ECOP38"), QStringLiteral("ECO+")},
        {QStringLiteral("A100GAAAC0"), QStringLiteral("TOUR")},  {QStringLiteral("A100GAAAF0"), QStringLiteral("TOUR+")},
        {QStringLiteral("A100GAAAB0"), QStringLiteral("eMTB")},  {QStringLiteral("A100E10040"), QStringLiteral("ECO")},
        {QStringLiteral("A100E1AAA0"), QStringLiteral("TOUR+")}, {QStringLiteral("A100ESPNT0"), QStringLiteral("SPRINT")},
        {QStringLiteral("A100E10010"), QStringLiteral("TURBO")}, {QStringLiteral("A100M3AUTO"), QStringLiteral("AUTO")},
        {QStringLiteral("A100M30020"), QStringLiteral("TURBO")}, {QStringLiteral("A100M3AAB0"), QStringLiteral("eMTB")},
        {QStringLiteral("A100E34AA0"), QStringLiteral("TOUR+")}, {QStringLiteral("A100M40010"), QStringLiteral("TURBO")},
        {QStringLiteral("A100M30040"), QStringLiteral("ECO")},   {QStringLiteral("A100M3AAA0"), QStringLiteral("TOUR+")},
        {QStringLiteral("A100M40040"), QStringLiteral("ECO")},   {QStringLiteral("A100M30030"), QStringLiteral("TOUR")},
    };
    const QString trimmed = code.trimmed();
    const QString upper = trimmed.toUpper();
    // Comparisons use the upper-cased code, but an unknown code is returned in its trimmed
    // original case.
    if (upper == u"0")
        return QStringLiteral("OFF");
    // Two codes are named by context: their label depends on whether a second specific code
    // appears in the same workout's set, which must hold upper-case codes.
    if (upper == u"A100GAAAE0")
        return allCodes.contains(QStringLiteral("A100GAAAB0")) ? QStringLiteral("SPORT") : QStringLiteral("eMTB");
    if (upper == u"A100M30010")
        return allCodes.contains(QStringLiteral("A100M30020")) ? QStringLiteral("TOUR") : QStringLiteral("TURBO");
    // The exact table lookup runs before the substring fallbacks, so listed codes keep their table
    // label even when they contain AUTO.
    if (const auto found = names.find(upper); found != names.end())
        return found->second;
    // A code containing both AUTO and ECOP gets AUTO, because this test runs first.
    if (upper.contains(u"AUTO"))
        return QStringLiteral("AUTO");
    if (upper.contains(u"ECOP"))
        return QStringLiteral("ECO+");
    // Unknown codes are shown trimmed, so " x1 " appears as "x1".
    return trimmed;
}

std::optional<std::vector<BoschAssistMode>> boschAssistModes(const Workout &workout)
{
    // Without the scope key there is no assist data at all, signalled by nullopt, which is
    // distinct from the empty list returned below.
    if (!findInWorkout(workout, QStringLiteral("bosch_flow_support_mode_scope")))
        return std::nullopt;
    std::vector<BoschAssistMode> modes;
    const auto list = findInWorkout(workout, QStringLiteral("bosch_flow_active_assist_modes"));
    // A missing or non-array mode list gives an empty but present result.
    if (!list || !list->isArray())
        return modes;
    // Two passes are needed because naming a code needs the full set of codes first. The stored
    // pointers point into list and stay valid only while it lives, which is until this function
    // returns.
    std::vector<std::pair<QString, const JSONObject *>> coded;
    QSet<QString> allCodes;
    for (const JSONValue &element : list->toArray()) {
        if (!element.isObject())
            continue;
        // The code key is preferred; name is used when that key is missing or not a string.
        const JSONValue &code = element[QStringLiteral("boschCode")].isString() ? element[QStringLiteral("boschCode")]
                                                                                 : element[QStringLiteral("name")];
        // Elements without any string code are skipped, as are non-objects.
        if (!code.isString())
            continue;
        coded.emplace_back(code.toString(), &element.toObject());
        // Stored upper-cased because the naming function compares against upper-case codes.
        allCodes.insert(code.toString().toUpper());
    }
    for (const auto &[code, object] : coded) {
        BoschAssistMode mode{boschAssistModeName(code, allCodes), std::nullopt};
        // The range is optional; a missing or non-numeric reachableRange leaves it empty.
        if (const auto range = object->find(QStringLiteral("reachableRange")); range != object->end() && range->second.isNumber())
            mode.reachableRangeKM = range->second.toNumber();
        modes.push_back(std::move(mode));
    }
    return modes;
}

} // namespace brevaro::dashboard
