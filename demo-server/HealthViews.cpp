#include "demo-server/HealthViews.h"

#include "demo-server/DemoDataset.h"

#include "model/Iso8601.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace brevaro::demo {

namespace {

QString dayOf(Timestamp time, const QTimeZone &zone, std::chrono::hours shift = std::chrono::hours(0))
{
    return toQDateTime(time + shift).toTimeZone(zone).date().toString(Qt::ISODate);
}

double minutesBetween(Timestamp start, Timestamp end)
{
    return double(std::chrono::duration_cast<std::chrono::seconds>(end - start).count()) / 60.0;
}

bool isSleep(const Measurement &stage)
{
    const QString name = stage.textValue.value_or(QString()).toLower();
    return name != u"awake" && name != u"inbed" && name != u"in_bed";
}

SleepSession sessionOf(const QString &date, const QString &source, std::vector<Measurement> stages)
{
    SleepSession session;
    session.id = QStringLiteral("sleep-%1-%2").arg(source, date);
    session.source = source;
    session.sourceName = sourceDisplayName(source);
    session.startAt = stages.front().startAt;
    session.endAt = stages.front().endAt;
    for (const Measurement &stage : stages) {
        session.startAt = std::min(session.startAt, stage.startAt);
        session.endAt = std::max(session.endAt, stage.endAt);
        if (isSleep(stage))
            session.sleepMinutes += minutesBetween(stage.startAt, stage.endAt);
    }
    session.sleepMinutes = std::round(session.sleepMinutes);
    session.timeInBedMinutes = std::round(minutesBetween(session.startAt, session.endAt));
    session.stages = std::move(stages);
    return session;
}

constexpr const char *summedMetrics[] = {"steps", "active_energy", "basal_energy", "distance", "floors_climbed"};

bool isSummed(const QString &metric)
{
    return std::any_of(std::begin(summedMetrics), std::end(summedMetrics),
                       [&](const char *key) { return metric == QLatin1String(key); });
}

} // namespace

std::vector<SleepNight> sleepNights(const std::vector<Measurement> &measurements, const QTimeZone &zone,
                                    const TimeWindow &window)
{
    // date -> source -> stages
    std::map<QString, std::map<QString, std::vector<Measurement>>> grouped;
    for (const Measurement &m : measurements) {
        if (m.metric == u"sleep_stage" && window.overlaps(m.startAt, m.endAt))
            grouped[dayOf(m.startAt, zone, std::chrono::hours(6))][m.source].push_back(m);
    }
    std::vector<SleepNight> nights;
    for (auto &[date, sources] : grouped) {
        SleepNight night;
        night.date = date;
        for (auto &[source, stages] : sources)
            night.sessions.push_back(sessionOf(date, source, std::move(stages)));
        std::sort(night.sessions.begin(), night.sessions.end(),
                  [](const SleepSession &a, const SleepSession &b) { return a.startAt < b.startAt; });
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
        nights.push_back(std::move(night));
    }
    return nights;
}

std::vector<DailyTotalPoint> dailyTotals(const std::vector<Measurement> &measurements,
                                         const std::vector<NutritionEntry> &nutrition, const QTimeZone &zone,
                                         const TimeWindow &window)
{
    std::map<std::pair<QString, QString>, DailyTotalPoint> totals;
    const auto add = [&](Timestamp at, const QString &metric, const QString &unit, double value) {
        const QString day = dayOf(at, zone);
        DailyTotalPoint &point = totals[{day, metric}];
        point.date = day;
        point.metric = metric;
        point.unit = unit;
        point.value += value;
        ++point.sampleCount;
    };
    for (const Measurement &m : measurements) {
        if (isSummed(m.metric) && window.contains(m.startAt))
            add(m.startAt, m.metric, m.unit, m.value);
    }
    for (const NutritionEntry &entry : nutrition) {
        if (window.contains(entry.loggedAt))
            add(entry.loggedAt, QStringLiteral("nutrition_energy"), QStringLiteral("kcal"), entry.caloriesKcal);
    }
    std::vector<DailyTotalPoint> points;
    for (auto &[key, point] : totals) {
        point.value = std::round(point.value * 10) / 10;
        points.push_back(std::move(point));
    }
    return points;
}

MeasurementSeries measurementSeries(const std::vector<Measurement> &values, int points)
{
    constexpr std::size_t recentCount = 10;
    MeasurementSeries series;
    series.totalCount = qint64(values.size());
    for (auto it = values.rbegin(); it != values.rend() && series.recent.size() < recentCount; ++it)
        series.recent.push_back(*it);
    if (values.size() <= std::size_t(points)) {
        series.points = values;
        return series;
    }
    series.aggregated = true;
    const Timestamp first = values.front().startAt;
    const auto span = values.back().startAt - first + std::chrono::microseconds(1);
    std::vector<std::vector<const Measurement *>> slices(static_cast<std::size_t>(points));
    for (const Measurement &m : values) {
        const auto slice = std::size_t((m.startAt - first).count() * points / span.count());
        slices[std::min(slice, slices.size() - 1)].push_back(&m);
    }
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const auto &slice = slices[i];
        if (slice.empty())
            continue;
        Measurement point = *slice.front();
        double sum = 0, low = slice.front()->value, high = low;
        for (const Measurement *m : slice) {
            sum += m->value;
            low = std::min(low, m->value);
            high = std::max(high, m->value);
        }
        point.id = QStringLiteral("series-%1-%2").arg(point.metric).arg(i);
        point.value = sum / double(slice.size());
        point.textValue.reset();
        point.endAt = slice.back()->endAt;
        point.metadata = JSONObject{{QStringLiteral("series_min"), low},
                                    {QStringLiteral("series_max"), high},
                                    {QStringLiteral("series_samples"), qint64(slice.size())}};
        series.points.push_back(std::move(point));
    }
    return series;
}

HealthSummary healthSummary(const std::vector<Measurement> &measurements)
{
    HealthSummary summary;
    summary.measurementCount = qint64(measurements.size());
    summary.database = QStringLiteral("Demo-Server (im Speicher)");
    for (const Measurement &m : measurements) {
        if (m.metric == u"sleep_stage")
            continue;
        auto &latest = summary.latest[m.metric];
        if (latest.id.isEmpty() || latest.startAt <= m.startAt)
            latest = m;
    }
    return summary;
}

} // namespace brevaro::demo
