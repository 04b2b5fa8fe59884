/*
 * Reads the seeded values and the upload store as one set, merged by start time. The constructor
 * indexes the seeded vector by metric once. Queries take a list through seededOf, narrow it by
 * binary search where they can, fetch the uploads' part and interleave the two. Seeded values
 * travel as Readings with negative rows, which measurement and measurementText use to pick the
 * store.
 */
#include "demo-server/DemoMeasurements.h"

#include "model/codec/Codec.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace brevaro::demo {

namespace {

using Indexes = std::vector<std::size_t>;

} // namespace

// The per-metric lists keep the seeded order. With `seeded` sorted by start they are sorted too,
// as the binary searches below require.
DemoMeasurements::DemoMeasurements(const std::vector<Measurement> &seeded, const UploadStore &uploads)
    : m_seeded(seeded)
    , m_uploads(uploads)
    , m_allSeeded(seeded.size())
{
    std::iota(m_allSeeded.begin(), m_allSeeded.end(), std::size_t(0));
    for (std::size_t i = 0; i < seeded.size(); ++i)
        m_seededByMetric[seeded[i].metric].push_back(i);
}

// With no metric this gives every seeded index. An unknown metric gives a static empty list, so
// the returned reference outlives the call.
const Indexes &DemoMeasurements::seededOf(const std::optional<QString> &metric) const
{
    static const Indexes none;
    if (!metric)
        return m_allSeeded;
    const auto found = m_seededByMetric.find(*metric);
    return found == m_seededByMetric.end() ? none : found->second;
}

Reading DemoMeasurements::seededReading(std::size_t index) const
{
    const Measurement &m = m_seeded[index];
    // Index i becomes row -(i + 1), e.g. 0 becomes -1 and 41 becomes -42, which keeps it apart
    // from the upload rows.
    return {m.startAt, m.endAt, m.value, m.unit, -std::int64_t(index) - 1};
}

Measurement DemoMeasurements::measurement(const Reading &reading) const
{
    // Undoes the encoding of seededReading: row -42 gives index 41.
    if (reading.row < 0)
        return m_seeded[std::size_t(-reading.row - 1)];
    return m_uploads.measurement(reading.row);
}

QByteArray DemoMeasurements::measurementText(const Reading &reading) const
{
    if (reading.row < 0)
        return json::encode(m_seeded[std::size_t(-reading.row - 1)]);
    return m_uploads.measurementText(reading.row);
}

qint64 DemoMeasurements::count() const
{
    return qint64(m_seeded.size()) + m_uploads.measurementCount();
}

std::vector<QByteArray> DemoMeasurements::newest(const std::optional<QString> &metric,
                                                 const std::optional<QString> &source, const TimeWindow &window,
                                                 std::size_t limit) const
{
    // The uploads answer with their stored text; only the seeded values are written here.
    std::vector<MeasurementText> uploaded;
    // Uploads take part only when no source is asked for or the asked source is the uploads' own.
    // The merge below takes them newest first.
    if (!source || *source == uploadedSource)
        uploaded = m_uploads.newest(metric, window, limit);
    const Indexes &seeded = seededOf(metric);
    // The seeded values start to end of the window, walked backwards.
    const auto startsBefore = [&](Timestamp time) {
        return std::partition_point(seeded.begin(), seeded.end(), [&](std::size_t i) { return m_seeded[i].startAt < time; });
    };
    // first is the earliest seeded start at or after window.from, and next is one past the last
    // start at or before window.to. The loop walks next back towards first.
    const auto first = window.from ? startsBefore(*window.from) : seeded.begin();
    auto next = window.to ? std::partition_point(first, seeded.end(), [&](std::size_t i) { return m_seeded[i].startAt <= *window.to; })
                          : seeded.end();
    std::vector<QByteArray> merged;
    auto upload = uploaded.begin();
    while (merged.size() < limit) {
        // The index lists are per metric only, so seeded values of another source are skipped
        // here.
        while (next != first && source && m_seeded[*std::prev(next)].source != *source)
            --next;
        const Measurement *seed = next != first ? &m_seeded[*std::prev(next)] : nullptr;
        // An upload wins ties, so at the same instant the seeded value follows it and counts as
        // the earlier.
        if (upload != uploaded.end() && (!seed || upload->startAt >= seed->startAt)) {
            merged.push_back(std::move(upload++->json));
        } else if (seed) {
            merged.push_back(json::encode(*seed));
            --next;
        } else {
            break;
        }
    }
    return merged;
}

std::optional<Reading> DemoMeasurements::latestBefore(const QString &metric, Timestamp before) const
{
    std::optional<Reading> latest = m_uploads.latestBefore(metric, before);
    const Indexes &seeded = seededOf(metric);
    // The newest seeded value before `before` replaces the upload only when it is strictly later;
    // on a tie the upload is kept.
    const auto end = std::partition_point(seeded.begin(), seeded.end(), [&](std::size_t i) { return m_seeded[i].startAt < before; });
    if (end != seeded.begin() && (!latest || m_seeded[*std::prev(end)].startAt > latest->startAt))
        latest = seededReading(*std::prev(end));
    return latest;
}

std::vector<Reading> DemoMeasurements::readings(const QString &metric, const TimeWindow &window) const
{
    const Indexes &seeded = seededOf(metric);
    auto next = seeded.begin();
    // Emits the seeded values that start at or before upTo. Those outside the window are consumed
    // without being emitted.
    const auto take = [&](Timestamp upTo, std::vector<Reading> &into) {
        for (; next != seeded.end() && m_seeded[*next].startAt <= upTo; ++next) {
            if (window.contains(m_seeded[*next].startAt))
                into.push_back(seededReading(*next));
        }
    };
    std::vector<Reading> merged;
    // Uploads are taken oldest first, and seeded values with the same start go before the upload.
    m_uploads.readings(metric, window, [&](Reading reading) {
        take(reading.startAt, merged);
        merged.push_back(std::move(reading));
    });
    // Flushes the seeded values that start after the last upload.
    take(Timestamp::max(), merged);
    return merged;
}

std::vector<TextedMeasurement> DemoMeasurements::overlapping(const QString &metric, const TimeWindow &window) const
{
    std::vector<TextedMeasurement> seeded;
    for (std::size_t i : seededOf(metric)) {
        if (window.overlaps(m_seeded[i].startAt, m_seeded[i].endAt))
            seeded.push_back({m_seeded[i], json::encode(m_seeded[i])});
    }
    std::vector<TextedMeasurement> uploaded = m_uploads.overlapping(metric, window);
    std::vector<TextedMeasurement> merged;
    merged.reserve(seeded.size() + uploaded.size());
    // std::merge is stable: on an equal start the seeded element comes first. Both inputs must be
    // sorted by start.
    std::merge(std::make_move_iterator(seeded.begin()), std::make_move_iterator(seeded.end()),
               std::make_move_iterator(uploaded.begin()), std::make_move_iterator(uploaded.end()),
               std::back_inserter(merged),
               [](const TextedMeasurement &a, const TextedMeasurement &b) { return a.value.startAt < b.value.startAt; });
    return merged;
}

std::map<QString, Measurement> DemoMeasurements::latestPerMetric() const
{
    std::map<QString, Measurement> latest = m_uploads.latestPerMetric();
    for (const auto &[metric, indexes] : m_seededByMetric) {
        // back() is the metric's newest seeded value, and every list has one because lists are
        // only created by a push. It replaces the upload only when it is strictly later.
        const Measurement &seed = m_seeded[indexes.back()];
        const auto uploaded = latest.find(metric);
        if (uploaded == latest.end() || seed.startAt > uploaded->second.startAt)
            latest.insert_or_assign(metric, seed);
    }
    return latest;
}

} // namespace brevaro::demo
