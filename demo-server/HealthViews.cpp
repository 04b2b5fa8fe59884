/*
 * Shapes stored health data into dashboard answers: sleep nights grouped by date and source,
 * per-day sums of metrics in a time zone, nutrition energy per day, charts thinned to a point
 * budget, and the summary. Day boundaries come from DayCutter for the given zone. sleepNightsText
 * avoids decoding and re-encoding stages: it encodes the nights with a placeholder in every stage
 * slot, then splices each stage's stored JSON text into those slots, which relies on the indexes
 * being collected in the order the encoder writes nights, sessions and stages.
 */
#include "demo-server/HealthViews.h"

#include "demo-server/DayCutter.h"
#include "demo-server/DemoDataset.h"

#include "model/Iso8601.h"
#include "model/codec/Codec.h"

#include <QByteArrayMatcher>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace brevaro::demo {

namespace {

// The difference is truncated to whole seconds before dividing, so 90.9 s gives 1.5 minutes.
double minutesBetween(Timestamp start, Timestamp end)
{
    return double(std::chrono::duration_cast<std::chrono::seconds>(end - start).count()) / 60.0;
}

bool isSleep(const Measurement &stage)
{
    // Compared in lower case; a stage with no text becomes an empty name and so counts as sleep.
    const QString name = stage.textValue.value_or(QString()).toLower();
    return name != u"awake" && name != u"inbed" && name != u"in_bed";
}

// Stands in for each stage while the nights are written; its text then makes way for the stage's own.
const Measurement &stagePlaceholder()
{
    // Only the id is set; every slot holds this same value, so all encode to the same bytes, which
    // one matcher can find.
    static const Measurement placeholder{.id = QStringLiteral("\u0001stage")};
    return placeholder;
}

// stages must not be empty, since front() is read first. Example: stages asleep 23:00–02:00, awake
// 02:00–02:30, asleep 02:30–07:00 give 480 minutes in bed and 450 minutes of sleep.
SleepSession sessionOf(const QString &date, const QString &source, const std::vector<TextedMeasurement> &all,
                       const std::vector<std::size_t> &stages)
{
    SleepSession session;
    session.id = QStringLiteral("sleep-%1-%2").arg(source, date);
    session.source = source;
    session.sourceName = sourceDisplayName(source);
    session.startAt = all[stages.front()].value.startAt;
    session.endAt = all[stages.front()].value.endAt;
    for (const std::size_t index : stages) {
        const Measurement &stage = all[index].value;
        session.startAt = std::min(session.startAt, stage.startAt);
        session.endAt = std::max(session.endAt, stage.endAt);
        if (isSleep(stage))
            session.sleepMinutes += minutesBetween(stage.startAt, stage.endAt);
    }
    session.sleepMinutes = std::round(session.sleepMinutes);
    session.timeInBedMinutes = std::round(minutesBetween(session.startAt, session.endAt));
    // One placeholder per stage; the caller splices the real stage texts in later.
    session.stages.assign(stages.size(), stagePlaceholder());
    return session;
}

} // namespace

// Metrics whose daily value is the sum of that day's readings.
const std::vector<QString> &summedMetrics()
{
    static const std::vector<QString> metrics{QStringLiteral("steps"), QStringLiteral("active_energy"),
                                              QStringLiteral("basal_energy"), QStringLiteral("distance"),
                                              QStringLiteral("floors_climbed")};
    return metrics;
}

QByteArray sleepNightsText(const std::vector<TextedMeasurement> &measurements, const QTimeZone &zone,
                           const TimeWindow &window)
{
    // date -> source -> indexes of the stages
    std::map<QString, std::map<QString, std::vector<std::size_t>>> grouped;
    DayCutter days(zone);
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        const Measurement &m = measurements[i].value;
        // Only sleep stages overlapping the window are kept. The 6-hour shift files a stage under
        // the day in which it ends up six hours later: one starting at 22:00 belongs to the next
        // date, one starting at 17:00 to the same date.
        if (m.metric == u"sleep_stage" && window.overlaps(m.startAt, m.endAt))
            grouped[days.dayOf(m.startAt + std::chrono::hours(6))][m.source].push_back(i);
    }
    SleepNights answer;
    answer.timezone = QString::fromUtf8(zone.id());
    // The stages in the order the answer writes them.
    std::vector<std::size_t> written;
    for (auto &[date, sources] : grouped) {
        SleepNight night;
        night.date = date;
        // Each session is paired with its stage indexes, so the indexes follow their session
        // through the sort.
        std::vector<std::pair<SleepSession, const std::vector<std::size_t> *>> sessions;
        for (const auto &[source, stages] : sources)
            sessions.emplace_back(sessionOf(date, source, measurements, stages), &stages);
        std::sort(sessions.begin(), sessions.end(),
                  [](const auto &a, const auto &b) { return a.first.startAt < b.first.startAt; });
        for (auto &[session, stages] : sessions) {
            // Night, session and stage order here matches the order the encoder writes them; the
            // splice below depends on it.
            written.insert(written.end(), stages->begin(), stages->end());
            night.sessions.push_back(std::move(session));
        }
        // The session with the most sleep minutes is preferred; on a tie max_element keeps the
        // first, which is the earliest start. A night always has at least one session.
        auto preferred = std::max_element(night.sessions.begin(), night.sessions.end(),
                                          [](const SleepSession &a, const SleepSession &b) {
                                              return a.sleepMinutes < b.sleepMinutes;
                                          });
        preferred->preferred = true;
        night.preferredSessionId = preferred->id;
        night.startAt = night.sessions.front().startAt;
        night.endAt = night.sessions.front().endAt;
        for (const SleepSession &session : night.sessions) {
            night.startAt = std::min(night.startAt, session.startAt);
            night.endAt = std::max(night.endAt, session.endAt);
        }
        answer.nights.push_back(std::move(night));
    }
    // Written once with placeholders, then each stage's own text in its place: no stage is
    // decoded whole or written again.
    const QByteArray frame = json::encode(answer);
    const QByteArray placeholder = json::encode(stagePlaceholder());
    const QByteArrayMatcher matcher(placeholder);
    // The exact final size is worked out first, so the single reserve covers the whole answer.
    qsizetype size = frame.size();
    for (const std::size_t index : written)
        size += measurements[index].json.size() - placeholder.size();
    QByteArray text;
    text.reserve(size);
    qsizetype from = 0;
    for (const std::size_t index : written) {
        // Each search starts after the previous placeholder, so the k-th placeholder in the frame
        // receives the k-th stored text; a frame with fewer placeholders than stages throws.
        const qsizetype at = matcher.indexIn(frame, from);
        if (at < 0)
            throw std::logic_error("a sleep stage has no place in the nights");
        text.append(QByteArrayView(frame).sliced(from, at - from)).append(measurements[index].json);
        from = at + placeholder.size();
    }
    // The tail after the last stage closes the JSON.
    text.append(QByteArrayView(frame).sliced(from));
    return text;
}

// Expects values in time order: a new point starts whenever a reading's day differs from the one
// before. The unit is taken from the day's last reading.
std::vector<DailyTotalPoint> dailyTotals(const QString &metric, const std::vector<Reading> &values, const QTimeZone &zone)
{
    std::vector<DailyTotalPoint> points;
    DayCutter days(zone);
    for (const Reading &reading : values) {
        const QString &day = days.dayOf(reading.startAt);
        if (points.empty() || points.back().date != day) {
            points.emplace_back();
            points.back().date = day;
            points.back().metric = metric;
        }
        DailyTotalPoint &point = points.back();
        point.unit = reading.unit;
        point.value += reading.value;
        ++point.sampleCount;
    }
    for (DailyTotalPoint &point : points)
        point.value = std::round(point.value * 10) / 10;
    return points;
}

TimeWindow wholeDays(const TimeWindow &window, const QTimeZone &zone)
{
    DayCutter days(zone);
    TimeWindow whole;
    if (window.from)
        whole.from = days.startOf(*window.from);
    if (window.to) {
        // A window that ends at a day's first instant does not reach into that day (the metric
        // detail asks up to the start of the day after its last); an empty one keeps its day.
        const bool endsLater = !window.from || *window.to > *window.from;
        const Timestamp last = endsLater ? *window.to - std::chrono::microseconds(1) : *window.to;
        whole.to = days.endOf(last) - std::chrono::microseconds(1);
    }
    return whole;
}

// Each pointer is dereferenced, so none may be null; the map yields one point per day in key
// order, even when the entries arrive unsorted.
std::vector<DailyTotalPoint> dailyNutritionEnergy(const std::vector<const NutritionEntry *> &nutrition,
                                                  const QTimeZone &zone, const TimeWindow &window)
{
    std::map<QString, DailyTotalPoint> byDay;
    DayCutter days(zone);
    for (const NutritionEntry *logged : nutrition) {
        const NutritionEntry &entry = *logged;
        // A logged instant counts only if the window contains it, unlike the overlap test used for
        // sleep stages.
        if (!window.contains(entry.loggedAt))
            continue;
        const QString &day = days.dayOf(entry.loggedAt);
        DailyTotalPoint &point = byDay[day];
        point.date = day;
        point.metric = QStringLiteral("nutrition_energy");
        point.unit = QStringLiteral("kcal");
        point.value += entry.caloriesKcal;
        ++point.sampleCount;
    }
    std::vector<DailyTotalPoint> points;
    points.reserve(byDay.size());
    for (auto &[day, point] : byDay) {
        point.value = std::round(point.value * 10) / 10;
        points.push_back(std::move(point));
    }
    return points;
}

// Up to ten newest readings go in recent, newest first. When the readings fit the point budget,
// each becomes a point. Otherwise the span from first to last start is cut into `points` equal
// slices, and each slice that holds readings becomes one averaged point.
MeasurementSeries measurementSeries(const std::vector<Reading> &values, int points,
                                    const std::function<Measurement(const Reading &)> &whole)
{
    constexpr std::size_t recentCount = 10;
    MeasurementSeries series;
    series.totalCount = qint64(values.size());
    for (auto it = values.rbegin(); it != values.rend() && series.recent.size() < recentCount; ++it)
        series.recent.push_back(whole(*it));
    if (values.size() <= std::size_t(points)) {
        for (const Reading &reading : values)
            series.points.push_back(whole(reading));
        return series;
    }
    series.aggregated = true;
    const Timestamp first = values.front().startAt;
    // The extra microsecond keeps the last reading's slice below points and keeps span non-zero
    // when all readings share one instant.
    const auto span = values.back().startAt - first + std::chrono::microseconds(1);
    const auto sliceOf = [&](const Reading &reading) {
        // Example: with 800 points over 8 days, a reading one day after the first lands in slice
        // 100.
        return std::min(std::size_t((reading.startAt - first).count() * points / span.count()), std::size_t(points) - 1);
    };
    // In time order the slices follow each other: one pass, and the record of each slice's first value.
    for (std::size_t begin = 0; begin < values.size();) {
        const std::size_t slice = sliceOf(values[begin]);
        double sum = 0, low = values[begin].value, high = low;
        std::size_t end = begin;
        for (; end < values.size() && sliceOf(values[end]) == slice; ++end) {
            sum += values[end].value;
            low = std::min(low, values[end].value);
            high = std::max(high, values[end].value);
        }
        // The point copies the slice's first reading, then takes the slice's mean, ends where its
        // last reading ends, drops any text value and keeps min, max and count in metadata.
        Measurement point = whole(values[begin]);
        point.id = QStringLiteral("series-%1-%2").arg(point.metric).arg(slice);
        point.value = sum / double(end - begin);
        point.textValue.reset();
        point.endAt = values[end - 1].endAt;
        point.metadata = JSONObject{{QStringLiteral("series_min"), low},
                                    {QStringLiteral("series_max"), high},
                                    {QStringLiteral("series_samples"), qint64(end - begin)}};
        series.points.push_back(std::move(point));
        begin = end;
    }
    return series;
}

HealthSummary healthSummary(qint64 measurementCount, const std::map<QString, Measurement> &latest)
{
    HealthSummary summary;
    summary.measurementCount = measurementCount;
    summary.database = QStringLiteral("Demo-Server (SQLite)");
    // Sleep stages are left out of the newest values; the count is passed through as given.
    for (const auto &[metric, m] : latest) {
        if (metric != u"sleep_stage")
            summary.latest.emplace(metric, m);
    }
    return summary;
}

} // namespace brevaro::demo
