// Reading a 31-day window of a dense stream into upload records, against plain SQLite scans of
// the same rows into structs (through Qt Sql and through SQLite's own calls); and merging a long
// ride's track.
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitConversions.h"
#include "healthkit/HealthKitReader.h"
#include "platform/healthstore/HealthStore.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <new>

using namespace brevaro;

// ---- allocation counting for peak memory ---------------------------------------------------------

namespace {
// Counting costs time: it is on only for the passes that measure memory.
std::atomic<bool> counting{false};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void noteAllocation(std::size_t size)
{
    const auto now = liveBytes.fetch_add(size) + size;
    auto peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

void *operator new(std::size_t size)
{
    auto *block = static_cast<std::size_t *>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block)
        throw std::bad_alloc();
    *block = counting.load(std::memory_order_relaxed) ? size : 0;
    if (*block)
        noteAllocation(size);
    return reinterpret_cast<char *>(block) + sizeof(std::max_align_t);
}

void operator delete(void *pointer) noexcept
{
    if (!pointer)
        return;
    auto *block = reinterpret_cast<std::size_t *>(static_cast<char *>(pointer) - sizeof(std::max_align_t));
    if (*block)
        liveBytes.fetch_sub(*block);
    std::free(block);
}

void operator delete(void *pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

namespace {

constexpr int sampleCount = 100'000;
const auto windowStart = HealthTime(std::chrono::seconds(1'767'225'600));
const auto windowEnd = windowStart + std::chrono::days(31);

// One store with a dense heart-rate stream: 100,000 samples over 31 days, each with metadata.
struct DenseStore
{
    DenseStore()
    {
        HealthStoreOptions options;
        options.path = dir.filePath(QStringLiteral("bench.sqlite"));
        store = std::make_shared<HealthStore>(options);
        const auto type = *store->types().quantityType(QStringLiteral("HKQuantityTypeIdentifierHeartRate"));
        store->setAuthorization(type.identifier, HealthAuthorizationStatus::sharingAuthorized,
                                HealthAuthorizationStatus::sharingAuthorized);
        const auto source = std::make_shared<const HealthSource>(
            HealthSource{QStringLiteral("Apple Watch von Erika"), QStringLiteral("com.apple.health.watch"), QStringLiteral("10.1"), QStringLiteral("Watch7,1")});
        const auto device = std::make_shared<const HealthDevice>(
            HealthDevice{QStringLiteral("Apple Watch"), QStringLiteral("Apple Inc."), QStringLiteral("Watch"), QStringLiteral("Watch7,1"), {}, QStringLiteral("10.1")});
        const auto bpm = *HealthUnit::fromString(QStringLiteral("count/min"));
        const auto step = std::chrono::duration_cast<std::chrono::microseconds>(windowEnd - windowStart) / sampleCount;
        std::vector<HealthSample> samples;
        samples.reserve(sampleCount);
        for (int i = 0; i < sampleCount; ++i) {
            const auto start = windowStart + step * i;
            auto sample = HealthSample::makeQuantity(
                type, {60.0 + i % 40, bpm}, start, start,
                {{QStringLiteral("HKMetadataKeyHeartRateMotionContext"), double(1 + i % 2)}});
            sample.source = source;
            sample.device = device;
            samples.push_back(std::move(sample));
        }
        store->saveNow(std::move(samples));
    }

    QTemporaryDir dir;
    std::shared_ptr<HealthStore> store;
};

DenseStore &denseStore()
{
    static DenseStore instance;
    return instance;
}

struct PlainRow
{
    QString uuid;
    qint64 start = 0;
    qint64 end = 0;
    double value = 0;
    qint64 metadataKey = 0;
    qint64 sourceKey = 0;
};

// The highest number of bytes held at once while `work` runs, beyond what was held before.
template <class Work>
std::size_t peakOf(Work work)
{
    counting = true;
    peakBytes = liveBytes.load();
    const auto before = liveBytes.load();
    work();
    const auto peak = peakBytes.load() - before;
    counting = false;
    return peak;
}

void BM_WindowReadIntoUploadRecords(benchmark::State &state)
{
    auto &dense = denseStore();
    HealthKitReader reader(dense.store);
    const QSet<QString> streams{quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierHeartRate"))};
    const std::size_t peak = peakOf([&] { benchmark::DoNotOptimize(reader.readSamplesNow(streams, windowStart, windowEnd)); });
    for (auto _ : state) {
        auto result = reader.readSamplesNow(streams, windowStart, windowEnd);
        if (result.measurements.size() != sampleCount)
            state.SkipWithError("unexpected sample count");
        benchmark::DoNotOptimize(result);
        // Freeing the records is the upload's business, not the read's.
        state.PauseTiming();
        result = {};
        state.ResumeTiming();
    }
    state.counters["samples"] = sampleCount;
    state.counters["peak_bytes_per_sample"] = double(peak) / sampleCount;
    state.SetItemsProcessed(state.iterations() * sampleCount);
}
BENCHMARK(BM_WindowReadIntoUploadRecords)->Unit(benchmark::kMillisecond);

// The store's own part of the window read: rows into samples.
void BM_StoreWindowQuery(benchmark::State &state)
{
    auto &dense = denseStore();
    HealthSampleQuery query;
    query.type = *dense.store->types().quantityType(QStringLiteral("HKQuantityTypeIdentifierHeartRate"));
    query.start = windowStart;
    query.end = windowEnd;
    query.strictStart = true;
    for (auto _ : state) {
        auto samples = dense.store->samples(query);
        benchmark::DoNotOptimize(samples);
        state.PauseTiming();
        samples = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * sampleCount);
}
BENCHMARK(BM_StoreWindowQuery)->Unit(benchmark::kMillisecond);

// Times a scan (its rows are freed outside the timing) and notes its peak memory per row.
template <class Scan>
void measureScan(benchmark::State &state, Scan scan)
{
    const std::size_t peak = peakOf([&] { benchmark::DoNotOptimize(scan()); });
    for (auto _ : state) {
        auto rows = scan();
        if (rows.size() != sampleCount)
            state.SkipWithError("unexpected row count");
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
    state.counters["peak_bytes_per_sample"] = double(peak) / sampleCount;
    state.SetItemsProcessed(state.iterations() * sampleCount);
}

void BM_PlainSqliteScan(benchmark::State &state)
{
    auto &dense = denseStore();
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
    db.setDatabaseName(dense.store->path());
    db.open();
    auto scan = [&db] {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT s.uuid, s.start_us, s.end_us, s.value, s.metadata_key, s.source_key"
                                     " FROM samples s WHERE s.type = ? AND s.start_us >= ? AND s.start_us < ?"
                                     " ORDER BY s.start_us"));
        query.addBindValue(QStringLiteral("HKQuantityTypeIdentifierHeartRate"));
        query.addBindValue(qint64(windowStart.time_since_epoch().count()));
        query.addBindValue(qint64(windowEnd.time_since_epoch().count()));
        query.exec();
        std::vector<PlainRow> rows;
        while (query.next())
            rows.push_back({query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                            query.value(3).toDouble(), query.value(4).toLongLong(), query.value(5).toLongLong()});
        return rows;
    };
    measureScan(state, scan);
}
BENCHMARK(BM_PlainSqliteScan)->Unit(benchmark::kMillisecond);

// The window's rows with SQLite's own calls into plain structs: the lower bound of reading them.
std::vector<PlainRow> directScan(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT uuid, start_us, end_us, value, metadata_key, source_key FROM samples"
                       " WHERE type = ? AND start_us >= ? AND start_us < ? ORDER BY start_us",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, "HKQuantityTypeIdentifierHeartRate", -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, windowStart.time_since_epoch().count());
    sqlite3_bind_int64(statement, 3, windowEnd.time_since_epoch().count());
    std::vector<PlainRow> rows;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back({QString::fromLatin1(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                                            sqlite3_column_bytes(statement, 0)),
                        sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2),
                        sqlite3_column_double(statement, 3), sqlite3_column_int64(statement, 4),
                        sqlite3_column_int64(statement, 5)});
    sqlite3_finalize(statement);
    return rows;
}

// The same scan with SQLite's own calls: the lower bound of reading these rows at all.
void BM_PlainSqliteScanDirect(benchmark::State &state)
{
    auto &dense = denseStore();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(dense.store->path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    measureScan(state, [db] { return directScan(db); });
    sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteScanDirect)->Unit(benchmark::kMillisecond);

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The window read against the direct scan, the two interleaved ten times in this one thread so
// that both meet the same load: the median ratio of their CPU times with its spread, for the
// whole read and for the sync's pages of 5,001, and the load average beside them.
void BM_WindowReadAgainstDirectScan(benchmark::State &state)
{
    auto &dense = denseStore();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(dense.store->path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::optional<QSet<QString>> streams = QSet<QString>{quantityStreamID(QStringLiteral("HKQuantityTypeIdentifierHeartRate"))};
    const auto timed = [](auto work) {
        const double before = threadSeconds();
        auto result = work();
        const double seconds = threadSeconds() - before;
        benchmark::DoNotOptimize(result);
        return seconds;
    };
    for (auto _ : state) {
        std::vector<double> whole;
        std::vector<double> paged;
        for (int repetition = 0; repetition < 10; ++repetition) {
            const double scan = timed([db] { return directScan(db); });
            whole.push_back(timed([&] { return HealthKitReader(dense.store).readSamplesNow(streams, windowStart, windowEnd); }) / scan);
            paged.push_back(timed([&] {
                HealthKitWindowPages pages(dense.store, streams, windowStart, windowEnd);
                std::vector<HealthKitMeasurement> page;
                std::size_t read = 0;
                for (bool more = true; more;) {
                    page.clear();
                    more = pages.readMeasurementsNow(page, 5001);
                    read += page.size();
                }
                return read;
            }) / scan);
        }
        const auto report = [&state](const char *name, std::vector<double> ratios) {
            std::sort(ratios.begin(), ratios.end());
            state.counters[std::string(name) + "_median"] = (ratios[4] + ratios[5]) / 2;
            state.counters[std::string(name) + "_min"] = ratios.front();
            state.counters[std::string(name) + "_max"] = ratios.back();
        };
        report("whole_read_ratio", whole);
        report("paged_read_ratio", paged);
    }
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        state.counters["load_1min"] = load[0];
    sqlite3_close(db);
}
BENCHMARK(BM_WindowReadAgainstDirectScan)->Iterations(1)->Unit(benchmark::kSecond);

// A three-hour ride: a route point every second, heart rate every five seconds.
void BM_MergedTrackOfALongRide(benchmark::State &state)
{
    const auto start = HealthTime(std::chrono::seconds(1'767'225'600));
    std::vector<HealthKitWorkoutTrackPoint> route(10'800);
    for (std::size_t i = 0; i < route.size(); ++i) {
        route[i].recordedAt = start + std::chrono::seconds(i);
        route[i].latitude = 48.0 + double(i) * 1e-5;
        route[i].longitude = 7.8;
    }
    std::vector<TimedHeartRate> rates;
    for (int i = 0; i < 10'800; i += 5)
        rates.push_back({start + std::chrono::seconds(i), 130.0 + i % 20});
    std::vector<HealthKitMeasurement> temperatures;
    for (int i = 0; i < 10'800; i += 60) {
        HealthKitMeasurement m;
        m.startAt = m.endAt = start + std::chrono::seconds(i);
        m.value = 18;
        temperatures.push_back(m);
    }
    for (auto _ : state) {
        auto track = mergedTrack(route, rates, {}, temperatures, {});
        benchmark::DoNotOptimize(track);
    }
    state.counters["points"] = double(route.size() + temperatures.size());
}
BENCHMARK(BM_MergedTrackOfALongRide)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
