#include "healthkit/HealthKitReader.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/WorkerCall.h"
#include "model/Iso8601.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <set>
#include <utility>

namespace brevaro {

namespace {

HealthUnit unitOf(const char *text)
{
    return *HealthUnit::fromString(QString::fromLatin1(text));
}

Timestamp localDayStart(Timestamp time)
{
    const auto local = toQDateTime(time).toLocalTime();
    return fromQDateTime(local.date().startOfDay());
}

double maxValue(const std::vector<HealthKitMeasurement> &values)
{
    double result = 0;
    for (const auto &m : values)
        result = std::max(result, m.value);
    return result;
}

} // namespace

HealthKitReader::HealthKitReader(std::shared_ptr<HealthStore> store)
    : m_store(std::move(store))
{
}

std::vector<HealthSample> HealthKitReader::query(const HealthType &type, Timestamp since, Timestamp until) const
{
    HealthSampleQuery request;
    request.type = type;
    request.start = since;
    request.end = until;
    request.strictStart = true;
    return m_store->samples(request);
}

std::vector<HealthSample> HealthKitReader::query(const HealthSampleQuery &predicate) const
{
    auto request = predicate;
    request.sortByStart = false;
    return m_store->samples(request);
}

std::vector<HealthKitWorkoutTrackPoint> HealthKitReader::locations(const HealthSample &workout) const
{
    HealthSampleQuery routes;
    routes.type = m_store->types().workoutRouteType();
    routes.parent = workout.uuid;
    std::vector<HealthKitWorkoutTrackPoint> points;
    for (const auto &route : query(routes)) {
        if (route.type.kind != HealthObjectKind::workoutRoute)
            continue;
        for (const auto &location : m_store->routeLocations(route.uuid)) {
            HealthKitWorkoutTrackPoint point;
            point.recordedAt = location.timestamp;
            point.latitude = location.latitude;
            point.longitude = location.longitude;
            if (location.verticalAccuracy >= 0)
                point.altitudeMeters = location.altitude;
            if (location.speed >= 0)
                point.speedMps = location.speed;
            points.push_back(std::move(point));
        }
    }
    return points;
}

std::vector<TimedHeartRate> HealthKitReader::heartRates(const HealthSample &workout) const
{
    const auto type = m_store->types().quantityType(QString::fromLatin1(HealthTypeID::heartRate));
    if (!type)
        return {};
    std::vector<TimedHeartRate> rates;
    static const HealthUnit bpm = unitOf("count/min");
    for (const auto &sample : query(*type, workout.startDate, workout.endDate))
        rates.push_back({sample.startDate, sample.quantityIn(bpm).value_or(0)});
    return rates;
}

std::vector<HealthKitNutrition> HealthKitReader::readNutrition(Timestamp since, Timestamp until) const
{
    const Timestamp from = localDayStart(since);
    const Timestamp to = localDayStart(until) == until ? until : localDayStart(localDayStart(until) + std::chrono::hours(36));
    std::map<std::pair<Timestamp, QString>, NutritionBucket> buckets;
    QHash<qint64, Timestamp> dayStarts;
    for (const auto &row : nutritionCatalog()) {
        const auto type = m_store->types().quantityType(row.identifier);
        if (!type)
            continue;
        for (const auto &sample : query(*type, from, to)) {
            if (isOwnSample(sample))
                continue;
            // Samples of one day share their day start; compute it once per quarter hour, the unit
            // of every zone's offset and clock change (India's midnight is at half past the hour).
            const qint64 quarterKey =
                std::chrono::floor<std::chrono::minutes>(sample.startDate.time_since_epoch()).count() / 15;
            auto day = dayStarts.find(quarterKey);
            if (day == dayStarts.end())
                day = dayStarts.insert(quarterKey, localDayStart(sample.startDate));
            const QString source = sample.source ? sample.source->name : QString();
            auto &bucket = buckets[{*day, source}];
            bucket.date = *day;
            bucket.source = source;
            bucket.values[row.nutrientKey] += sample.quantityIn(row.unit).value_or(0);
        }
    }
    std::vector<HealthKitNutrition> totals;
    for (const auto &[key, bucket] : buckets)
        if (auto total = dailyNutrition(bucket))
            totals.push_back(std::move(*total));
    return totals;
}

HealthKitWorkout HealthKitReader::makeWorkout(const HealthSample &sample, const std::vector<HealthKitMeasurement> &details) const
{
    std::vector<HealthKitWorkoutTrackPoint> route;
    try {
        route = locations(sample);
    } catch (const HealthStoreError &) {
        // A route that cannot be read leaves the workout without one.
    }
    std::vector<TimedHeartRate> rates;
    try {
        rates = heartRates(sample);
    } catch (const HealthStoreError &) {
    }
    auto detail = [&](const char *metric) { return measurements(details, QString::fromLatin1(metric), sample); };
    const auto energy = detail("active_energy");
    const auto distances = detail("distance");
    const auto speeds = detail("cycling_speed");
    const auto cadences = detail("cycling_cadence");
    const auto powers = detail("cycling_power");
    const auto strokes = detail("swimming_stroke_count");
    const auto depths = detail("underwater_depth");
    const auto temperatures = detail("water_temperature");

    const HealthWorkoutData data = sample.workout.value_or(HealthWorkoutData{});
    const auto activity = workoutActivity(data.activityType);
    const bool eBike = isEBikeFlowWorkout(sample);
    const auto brand = sample.metadataString(QString::fromLatin1(HealthMetadataKey::workoutBrandName));
    const double duration = std::chrono::duration<double>(sample.endDate - sample.startDate).count();

    HealthKitWorkout workout;
    workout.sourceID = uuidText(sample.uuid);
    workout.name = brand ? *brand : eBike ? QStringLiteral("Bosch eBike ride") : activity.name;
    workout.activityType = activity.slug;
    workout.sportType = eBike ? QStringLiteral("e_biking") : QString();
    workout.startAt = sample.startDate;
    workout.endAt = sample.endDate;
    workout.elapsedSeconds = data.durationSeconds;
    workout.activeEnergyKcal = data.totalEnergyKcal.value_or(0) > 0 ? *data.totalEnergyKcal
        : std::accumulate(energy.begin(), energy.end(), 0.0, [](double s, const auto &m) { return s + m.value; });
    if (data.totalDistanceMeters.value_or(0) > 0) {
        workout.distanceMeters = *data.totalDistanceMeters;
    } else {
        const auto cycling = QStringLiteral("HKQuantityTypeIdentifierDistanceCycling");
        for (const auto &m : distances)
            if (const auto type = m.metadata.find(QStringLiteral("healthkit_type")); type != m.metadata.end() && type->second == cycling)
                workout.distanceMeters += m.value;
    }
    static const HealthUnit metre = unitOf("m");
    static const HealthUnit speed = unitOf("m/s");
    workout.elevationGainMeters = metadataQuantity(sample, QString::fromLatin1(HealthMetadataKey::elevationAscended), metre);
    if (!rates.empty()) {
        double sum = 0;
        for (const auto &rate : rates) {
            sum += rate.value;
            workout.maxHeartRateBpm = std::max(workout.maxHeartRateBpm, rate.value);
        }
        workout.averageHeartRateBpm = sum / static_cast<double>(rates.size());
    }
    const double metadataAverage = metadataQuantity(sample, QString::fromLatin1(HealthMetadataKey::averageSpeed), speed);
    const double speedAverage = timeWeightedAverage(speeds);
    workout.averageSpeedMps = metadataAverage > 0 ? metadataAverage
        : speedAverage > 0                        ? speedAverage
        : duration > 0                            ? workout.distanceMeters / duration
                                                  : 0;
    const double metadataMax = metadataQuantity(sample, QString::fromLatin1(HealthMetadataKey::maximumSpeed), speed);
    workout.maxSpeedMps = metadataMax > 0 ? metadataMax : maxValue(speeds);
    workout.averageCadenceRpm = timeWeightedAverage(cadences);
    workout.averagePowerWatts = timeWeightedAverage(powers);
    workout.maxPowerWatts = maxValue(powers);
    workout.indoor = sample.metadataNumber(QString::fromLatin1(HealthMetadataKey::indoorWorkout)).value_or(0) != 0;
    workout.deviceName = sample.device && !sample.device->name.isEmpty() ? sample.device->name
        : sample.source                                                 ? sample.source->name
                                                                        : QString();
    workout.variables = sourceMetadata(sample, QString::fromLatin1(HealthTypeID::workout));
    workout.variables.insert_or_assign(QStringLiteral("healthkit_activity_type"), QString::number(data.activityType));
    workout.variables.insert_or_assign(QStringLiteral("source"), sample.source ? sample.source->name : QString());
    copyHealthKitMetadata(sample, workout.variables);
    addSwimmingVariables(sample, strokes, depths, temperatures, workout.variables);
    workout.track = mergedTrack(route, rates, depths, temperatures, strokes);
    return workout;
}

HealthSampleQuery HealthKitReader::windowQuery(const HealthType &type, Timestamp start, Timestamp end, const WindowPage *page,
                                               std::optional<qint64> addedAfter)
{
    HealthSampleQuery window;
    window.type = type;
    window.start = start;
    window.end = end;
    window.strictStart = true;
    window.addedAfter = addedAfter;
    if (page) {
        window.after = page->after;
        window.limit = page->rows;
    }
    return window;
}

void HealthKitReader::visitWindow(const HealthType &type, Timestamp start, Timestamp end, WindowPage *page,
                                  std::optional<qint64> addedAfter,
                                  const std::function<void(const HealthSample &)> &visit) const
{
    if (!page) {
        m_store->visitSamples(windowQuery(type, start, end, nullptr, addedAfter), visit);
        return;
    }
    int rows = 0;
    m_store->visitSamples(windowQuery(type, start, end, page, addedAfter), [&](const HealthSample &sample) {
        ++rows;
        page->after = std::pair{sample.startDate, sample.anchor};
        visit(sample);
    });
    page->exhausted = rows < page->rows;
}

void HealthKitReader::appendMeasurements(const QuantityCatalogRow &row, Timestamp start, Timestamp end,
                                         std::vector<HealthKitMeasurement> &target, bool reserve, WindowPage *page,
                                         std::optional<qint64> addedAfter) const
{
    const auto type = m_store->types().quantityType(row.identifier);
    if (!type) {
        // A type the store does not know has no samples: its part of a paged read is done.
        if (page)
            page->exhausted = true;
        return;
    }
    static const auto strokeType = QStringLiteral("HKQuantityTypeIdentifierSwimmingStrokeCount");
    static const auto strokeStyleKey = QString::fromLatin1(HealthMetadataKey::swimmingStrokeStyle);
    const double scale = row.metric == QLatin1String("spo2") || row.metric == QLatin1String("body_fat_percentage") ? 100 : 1;
    // Counted on the start index alone: far cheaper than moving every record as the list grows.
    if (reserve)
        target.reserve(target.size()
                       + static_cast<size_t>(m_store->countSamples(windowQuery(*type, start, end, nullptr, addedAfter))));
    // Samples from one source and device share one metadata map.
    const HealthSource *lastSource = nullptr;
    const HealthDevice *lastDevice = nullptr;
    SharedMap<QString, QString> shared;
    const HealthMetadata *lastMetadata = nullptr;
    bool lastOwn = false;
    visitWindow(*type, start, end, page, addedAfter, [&](const HealthSample &sample) {
        // Samples share their metadata: the test runs once per distinct map.
        if (sample.metadata.get() != lastMetadata || !lastMetadata) {
            lastMetadata = sample.metadata.get();
            lastOwn = isOwnSample(sample);
        }
        if (lastOwn)
            return;
        if (sample.source.get() != lastSource || sample.device.get() != lastDevice || !lastSource) {
            shared = sourceMetadata(sample, row.identifier);
            lastSource = sample.source.get();
            lastDevice = sample.device.get();
        }
        // A page's room is taken with its first sample: most windows of a long history are
        // empty, and a megabyte reserved and freed for each cost more than reading them.
        if (page && target.size() == target.capacity())
            target.reserve(target.size() + static_cast<size_t>(page->rows));
        auto &m = target.emplace_back();
        m.metric = row.metric;
        m.value = sample.quantityIn(row.unit).value_or(0) * scale;
        m.unit = row.unitText;
        m.startAt = sample.startDate;
        m.endAt = sample.endDate;
        m.sourceID = sample.uuidText.isEmpty() ? uuidText(sample.uuid) : sample.uuidText;
        m.metadata = shared;
        if (row.identifier == strokeType)
            if (const auto style = sample.metadataNumber(strokeStyleKey)) {
                const int raw = std::isfinite(*style) && std::abs(*style) < 1e9 ? static_cast<int>(*style) : 0;
                m.metadata.insert_or_assign(QStringLiteral("swimming_stroke_style"), swimmingStrokeStyleName(raw));
                m.metadata.insert_or_assign(QStringLiteral("swimming_stroke_style_raw"),
                                            QString::number(*style, 'g', QLocale::FloatingPointShortest));
            }
    });
}

void HealthKitReader::appendSleepStages(Timestamp start, Timestamp end, std::vector<HealthKitMeasurement> &target,
                                        WindowPage *page, std::optional<qint64> addedAfter) const
{
    const auto type = m_store->types().categoryType(QString::fromLatin1(HealthTypeID::sleepAnalysis));
    if (!type) {
        if (page)
            page->exhausted = true;
        return;
    }
    visitWindow(*type, start, end, page, addedAfter, [&](const HealthSample &sample) {
        if (isOwnSample(sample))
            return;
        HealthKitMeasurement m;
        m.metric = QStringLiteral("sleep_stage");
        m.value = sample.categoryValue;
        m.textValue = sleepValueName(sample.categoryValue);
        m.unit = QStringLiteral("category");
        m.startAt = sample.startDate;
        m.endAt = sample.endDate;
        m.sourceID = uuidText(sample.uuid);
        m.metadata = sourceMetadata(sample, QString::fromLatin1(HealthTypeID::sleepAnalysis));
        target.push_back(std::move(m));
    });
}

std::vector<HealthKitMeasurement> HealthKitReader::workoutDetails(const HealthSample &workout) const
{
    // Everything that starts while the workout lasts, its last instant included.
    const Timestamp end = workout.endDate + std::chrono::microseconds(1);
    std::vector<HealthKitMeasurement> details;
    for (const auto &row : quantityCatalog())
        if (workoutDetailMetricKeys().contains(row.metric))
            appendMeasurements(row, workout.startDate, end, details, false);
    return details;
}

HealthKitImport HealthKitReader::readSamplesNow(const std::optional<QSet<QString>> &streams, Timestamp start,
                                                Timestamp end) const
{
    HealthKitWindowPages pages(m_store, streams, start, end);
    HealthKitImport result = pages.readWorkoutsAndNutritionNow();
    pages.readMeasurementsNow(result.measurements, -1);
    return result;
}

HealthKitWindowPages::HealthKitWindowPages(std::shared_ptr<HealthStore> store, const std::optional<QSet<QString>> &streams,
                                           Timestamp start, Timestamp end)
    : m_reader(std::move(store))
    , m_streams(streams)
    , m_start(start)
    , m_end(end)
{
    auto wanted = [&](const QString &stream) { return !streams || streams->contains(stream); };
    // The sync streams begin with the quantity rows' own, in catalogue order.
    const QStringList &streamIDs = healthKitSyncStreamIDs();
    for (size_t i = 0; i < quantityCatalog().size(); ++i)
        if (wanted(streamIDs[qsizetype(i)]))
            m_sources.push_back({int(i), start});
    if (wanted(sleepStreamID))
        m_sources.push_back({-1, start});
}

HealthKitWindowPages::HealthKitWindowPages(std::shared_ptr<HealthStore> store,
                                           const std::vector<std::pair<QString, Timestamp>> &streamsSince,
                                           qint64 addedAfter, Timestamp until)
    : m_reader(std::move(store))
    , m_start(until)
    , m_end(until)
    , m_addedAfter(addedAfter)
{
    // In the order of a whole read: the quantity rows in catalogue order, then sleep.
    const QStringList &streamIDs = healthKitSyncStreamIDs();
    const auto since = [&](const QString &stream) -> std::optional<Timestamp> {
        for (const auto &[wanted, start] : streamsSince)
            if (wanted == stream)
                return start;
        return std::nullopt;
    };
    for (size_t i = 0; i < quantityCatalog().size(); ++i)
        if (const auto start = since(streamIDs[qsizetype(i)]))
            m_sources.push_back({int(i), *start});
    if (const auto start = since(sleepStreamID))
        m_sources.push_back({-1, *start});
    for (const QString &stream : {workoutStreamID, nutritionStreamID})
        if (const auto start = since(stream))
            m_addedWholeStreams.emplace_back(stream, *start);
}

HealthKitImport HealthKitWindowPages::readWorkoutsAndNutritionNow() const
{
    HealthKitImport result;
    if (m_addedAfter) {
        for (const auto &[stream, since] : m_addedWholeStreams)
            appendImport(result, m_reader.readAddedSamplesNow(stream, *m_addedAfter, since, m_end));
        return result;
    }
    auto wanted = [&](const QString &stream) { return !m_streams || m_streams->contains(stream); };
    if (wanted(workoutStreamID))
        for (const auto &sample : m_reader.query(m_reader.store()->types().workoutType(), m_start, m_end)) {
            if (isOwnSample(sample))
                continue;
            result.workouts.push_back(m_reader.makeWorkout(sample, m_reader.workoutDetails(sample)));
        }
    if (wanted(nutritionStreamID))
        result.nutrition = m_reader.readNutrition(m_start, m_end);
    return result;
}

bool HealthKitWindowPages::readMeasurementsNow(std::vector<HealthKitMeasurement> &target, qsizetype count)
{
    const bool whole = count < 0;
    const size_t wanted = whole ? 0 : target.size() + size_t(count);
    while (m_source < m_sources.size() && (whole || target.size() < wanted)) {
        // A page takes no more rows than measurements are still wanted: rows the conversion
        // skips only make another page.
        HealthKitReader::WindowPage *page = nullptr;
        if (!whole) {
            m_page.rows = int(std::min<size_t>(wanted - target.size(), size_t(std::numeric_limits<int>::max())));
            page = &m_page;
        }
        const Source &source = m_sources[m_source];
        if (source.row < 0)
            m_reader.appendSleepStages(source.start, m_end, target, page, m_addedAfter);
        else
            m_reader.appendMeasurements(quantityCatalog()[size_t(source.row)], source.start, m_end, target, whole, page,
                                        m_addedAfter);
        if (whole || m_page.exhausted) {
            ++m_source;
            m_page = {};
        }
    }
    return m_source < m_sources.size();
}

HealthKitWindowPages::Page HealthKitWindowPages::readPageNow(qsizetype count)
{
    Page page;
    if (std::exchange(m_firstPage, false))
        page.records = readWorkoutsAndNutritionNow();
    page.more = readMeasurementsNow(page.records.measurements, count);
    return page;
}

QCoro::Task<HealthKitWindowPages::Page> HealthKitWindowPages::readPage(std::shared_ptr<HealthKitWindowPages> pages,
                                                                       qsizetype count)
{
    if (pages->m_readAhead) {
        Page page = std::move(*pages->m_readAhead);
        pages->m_readAhead.reset();
        co_return page;
    }
    auto work = [pages = std::move(pages), count] { return pages->readPageNow(count); };
    co_return co_await onWorker(std::move(work));
}

QCoro::Task<void> HealthKitWindowPages::readFirstPages(std::vector<std::shared_ptr<HealthKitWindowPages>> windows,
                                                       qsizetype count)
{
    // The pages are handed over on this thread once the worker is done.
    auto work = [windows, count] {
        for (const auto &window : windows) {
            window->m_readAhead = window->readPageNow(count);
            const Page &page = *window->m_readAhead;
            if (page.more || !page.records.measurements.empty() || !page.records.workouts.empty()
                || !page.records.nutrition.empty())
                break;
        }
    };
    co_await onWorker(std::move(work));
}

void appendImport(HealthKitImport &into, HealthKitImport part)
{
    std::move(part.measurements.begin(), part.measurements.end(), std::back_inserter(into.measurements));
    std::move(part.workouts.begin(), part.workouts.end(), std::back_inserter(into.workouts));
    std::move(part.nutrition.begin(), part.nutrition.end(), std::back_inserter(into.nutrition));
}

HealthKitImport HealthKitReader::readAddedSamplesNow(const QString &stream, qint64 anchor, Timestamp since,
                                                     Timestamp until) const
{
    HealthKitImport result;
    if (since >= until)
        return result;
    const bool nutrition = stream == nutritionStreamID;
    if (!nutrition && stream != workoutStreamID) {
        // The added rows themselves, converted as a window's: a backlog of a whole history is one
        // range of the index, not a read per instant.
        HealthKitWindowPages pages(m_store, {{stream, since}}, anchor, until);
        pages.readMeasurementsNow(result.measurements, -1);
        return result;
    }
    std::vector<HealthType> types;
    if (nutrition) {
        for (const auto &row : nutritionCatalog())
            if (const auto type = m_store->types().quantityType(row.identifier))
                types.push_back(*type);
    } else {
        types.push_back(m_store->types().workoutType());
    }
    // Distinct start instants (days for nutrition) of the added samples.
    std::set<Timestamp> starts;
    for (const auto &type : types) {
        HealthSampleQuery added;
        added.type = type;
        added.start = since;
        added.end = until;
        added.strictStart = true;
        added.sortByStart = false;
        added.addedAfter = anchor;
        m_store->visitSamples(added, [&](const HealthSample &sample) {
            starts.insert(nutrition ? localDayStart(sample.startDate) : sample.startDate);
        });
    }
    if (nutrition) {
        // Whole days, consecutive ones in one read: the same totals as one read per day.
        for (auto day = starts.begin(); day != starts.end();) {
            auto last = day;
            for (auto next = std::next(last); next != starts.end() && *next == localDayStart(*last + std::chrono::hours(36));
                 ++next)
                last = next;
            std::vector<HealthKitNutrition> totals = readNutrition(*day, *last + std::chrono::microseconds(1));
            std::move(totals.begin(), totals.end(), std::back_inserter(result.nutrition));
            day = std::next(last);
        }
        return result;
    }
    // One exact instant at a time: only the workouts starting there, never a neighbour read before.
    const std::optional<QSet<QString>> only = QSet<QString>{stream};
    for (const Timestamp at : starts)
        appendImport(result, readSamplesNow(only, at, at + std::chrono::microseconds(1)));
    return result;
}

QCoro::Task<HealthKitImport> HealthKitReader::readSamples(std::optional<QSet<QString>> streams, Timestamp start,
                                                          Timestamp end) const
{
    auto store = m_store;
    auto work = [store, streams = std::move(streams), start, end] {
        return HealthKitReader(store).readSamplesNow(streams, start, end);
    };
    co_return co_await onWorker(std::move(work));
}

} // namespace brevaro
