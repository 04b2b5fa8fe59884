// The whole history of a seeded health store synced to a local fake server: every run of the
// engine (recent days, then one window per stream, the server's queue and deletions, the reloads)
// until the history is complete, with the pauses on an injected clock. Reports the client's CPU
// time per uploaded sample (the server's thread taken out; main_us_per_sample: the main thread's
// part, where the upload is encoded and sent and the settings written) and how far the resident set grows
// above its level before the sync, for 1 to 10 years of history; 0 years is the fixed cost of
// walking every stream back to the history floor. The dense rows have heart rate every 5 s while
// awake and steps every minute (about 4.7 million samples a year). The resident set is also sampled apart as heap
// (anonymous) and file pages (libraries and any mapped file). BREVARO_BENCH_STORES names a folder
// that keeps the seeded stores between runs.
#include "async/Clock.h"
#include "healthkit/HealthKitBridge.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "platform/healthstore/HealthSeeder.h"
#include "model/SleepWorkoutRecords.h"
#include "model/codec/Codec.h"
#include "ProcessMemory.h"
#include "ServerThread.h"
#include "SyncedAccount.h"
#include "support/FakeServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <unistd.h>
#include <sys/resource.h>

using namespace brevaro;
using brevaro::test::FakeAnswer;
using brevaro::test::FakeServer;

namespace {

const QString userID = QStringLiteral("user-1");
const QString deviceID = QStringLiteral("11111111-2222-3333-4444-555555555555");

using bench::processSeconds;
using bench::resetPeak;
using bench::statusKB;
using bench::threadSeconds;

// CPU seconds of this process's threads, summed by thread name (the kernel's 10 ms ticks: fine for
// runs of seconds). Names: the main thread's, "Thread (pooled)" (the health-store readers),
// "QThread" (the benchmark's server).
std::map<QByteArray, double> threadSecondsByName()
{
    std::map<QByteArray, double> seconds;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(task.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        seconds[line.mid(open + 1, close - open - 1)] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// The server on its own thread: takes every import without reading it, an empty queue and no
// deletion orders, empty reloads. It keeps no request, so its memory does not grow with the
// history, and its CPU time is taken out of the client's.
class ServerThread
{
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new FakeServer;
                m_server->recordRequests = false;
                m_server->on("POST", QStringLiteral("api/v1/bridge/import"), FakeAnswer::json(200, R"({"status":"ok"})"));
                m_server->on("GET", QStringLiteral("api/v1/bridge/queue"), FakeAnswer::json(200, "[]"));
                m_server->on("GET", QStringLiteral("api/v1/bridge/deletions"), FakeAnswer::json(200, "[]"));
                m_server->on("GET", QStringLiteral("api/v1/summary"), FakeAnswer::json(200, json::encode(HealthSummary{})));
                m_server->on("GET", QStringLiteral("api/v1/nutrition"), FakeAnswer::json(200, "[]"));
                m_server->on("GET", QStringLiteral("api/v1/nutrition/daily"), FakeAnswer::json(200, "[]"));
                m_url = m_server->baseUrl();
                // Sampled here, where the time it takes is not the client's.
                m_sampler = new QTimer;
                QObject::connect(m_sampler, &QTimer::timeout, m_sampler, [this] {
                    m_peakAnonKB = std::max(m_peakAnonKB, statusKB("RssAnon:"));
                    m_peakFileKB = std::max(m_peakFileKB, statusKB("RssFile:"));
                });
                m_sampler->start(20);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                delete m_sampler;
                delete m_server;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return m_url; }
    double cpuSeconds()
    {
        double seconds = 0;
        QMetaObject::invokeMethod(&m_context, [&] { seconds = threadSeconds(); }, Qt::BlockingQueuedConnection);
        return seconds;
    }
    // The highest heap and file-page parts of the resident set since the last reset, in kB.
    std::pair<qint64, qint64> resetPeaks()
    {
        std::pair<qint64, qint64> peaks;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                peaks = {m_peakAnonKB, m_peakFileKB};
                m_peakAnonKB = statusKB("RssAnon:");
                m_peakFileKB = statusKB("RssFile:");
            },
            Qt::BlockingQueuedConnection);
        return peaks;
    }

private:
    QThread m_thread;
    QObject m_context;
    FakeServer *m_server = nullptr;
    QTimer *m_sampler = nullptr;
    qint64 m_peakAnonKB = 0;
    qint64 m_peakFileKB = 0;
    QUrl m_url;
};

void BM_SyncWholeHistory(benchmark::State &state)
{
    const int years = int(state.range(0));
    // A watch wearer's density: heart rate every 5 s while awake, steps every minute.
    const bool dense = state.range(1) != 0;
    ServerThread server;
    qputenv("BREVARO_SERVER_URL", server.url().toString().toUtf8());
    QTemporaryDir dir;
    // Seeding ten dense years takes minutes: with BREVARO_BENCH_STORES set, each history is seeded
    // once into that folder and later runs read it from there (the sync does not change it). A
    // store made by `brevaro-health seed --days 3650 --last-day 2026-12-01 --heart-rate-every 5s
    // --steps-every 1m` is the same history; its ".samples" file holds the tool's total.
    const QString kept = qEnvironmentVariable("BREVARO_BENCH_STORES");
    const QString name = QStringLiteral("health-%1y%2.sqlite").arg(years).arg(dense ? QStringLiteral("-dense") : QString());
    HealthStoreOptions options;
    options.path = kept.isEmpty() ? dir.filePath(name) : QDir(kept).filePath(name);
    QFile seededCount(options.path + QStringLiteral(".samples"));
    const bool reuse = !kept.isEmpty() && seededCount.exists();
    if (!reuse)
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(options.path + QLatin1String(suffix));
    qint64 samples = 0;
    if (reuse && seededCount.open(QIODevice::ReadOnly)) {
        samples = seededCount.readAll().trimmed().toLongLong();
    } else {
        // Through a connection of its own with the seeding tool's page cache, which the sync's
        // resident set then does not carry.
        HealthStoreOptions seeding = options;
        seeding.cacheKilobytes = 256 * 1024;
        HealthStore seeded(seeding);
        HealthSeedOptions seed;
        seed.days = 365 * years;
        seed.lastDay = QDate(2026, 12, 1);
        if (dense) {
            seed.heartRateEvery = std::chrono::seconds(5);
            seed.stepsEvery = std::chrono::minutes(1);
        }
        for (const auto &[type, count] : seedHealthStore(seeded, seed))
            samples += count;
        // Written last: a store whose seeding broke off is seeded again.
        if (!kept.isEmpty() && seededCount.open(QIODevice::WriteOnly)) {
            seededCount.write(QByteArray::number(samples));
            seededCount.close();
        }
    }
    auto health = std::make_shared<HealthStore>(options);
    for (const auto &type : health->types().allIdentifiers())
        health->setAuthorization(type, HealthAuthorizationStatus::sharingAuthorized, HealthAuthorizationStatus::sharingAuthorized);

    const Timestamp now(std::chrono::milliseconds(QDateTime(QDate(2026, 12, 2), QTime(12, 0)).toMSecsSinceEpoch()));
    // The fake server takes any token.
    bench::SyncedAccount account(health, {userID, deviceID, QStringLiteral("tok"), QStringLiteral("bridge")}, now,
                                 dir.filePath(QStringLiteral("settings.ini")));

    for (auto _ : state) {
        const qint64 rssBefore = statusKB("VmRSS:");
        const qint64 anonBefore = statusKB("RssAnon:");
        resetPeak();
        server.resetPeaks();
        const double cpuBefore = processSeconds();
        const double mainBefore = threadSeconds();
        const double serverBefore = server.cpuSeconds();
        const auto threadsBefore = threadSecondsByName();
        const std::optional<bench::SyncedAccount::Synced> synced = account.syncAll();
        if (!synced) {
            state.SkipWithError("sync failed");
            return;
        }
        const int runs = synced->runs;
        const qint64 uploaded = synced->uploaded;
        const double clientCPU = processSeconds() - cpuBefore - (server.cpuSeconds() - serverBefore);
        const double mainCPU = threadSeconds() - mainBefore;
        const auto [peakAnonKB, peakFileKB] = server.resetPeaks();
        state.counters["runs"] = runs;
        state.counters["samples"] = double(samples);
        state.counters["uploaded"] = double(uploaded);
        state.counters["client_us_per_sample"] = clientCPU * 1e6 / double(std::max<qint64>(uploaded, 1));
        state.counters["main_us_per_sample"] = mainCPU * 1e6 / double(std::max<qint64>(uploaded, 1));
        state.counters["samples_per_client_cpu_s"] = double(uploaded) / clientCPU;
        state.counters["peak_rss_growth_MB"] = double(statusKB("VmHWM:") - rssBefore) / 1024.0;
        state.counters["peak_rss_MB"] = double(statusKB("VmHWM:")) / 1024.0;
        state.counters["peak_heap_growth_MB"] = double(peakAnonKB - anonBefore) / 1024.0;
        state.counters["peak_file_pages_MB"] = double(peakFileKB) / 1024.0;
        state.counters["client_cpu_s"] = clientCPU;
        // The store's readers, per uploaded sample (the requests go out from the main thread).
        const auto threadsAfter = threadSecondsByName();
        const auto partPerSample = [&](const char *name) {
            const QByteArray key(name);
            const double before = threadsBefore.contains(key) ? threadsBefore.at(key) : 0;
            const double after = threadsAfter.contains(key) ? threadsAfter.at(key) : 0;
            return (after - before) * 1e6 / double(std::max<qint64>(uploaded, 1));
        };
        state.counters["reader_us_per_sample"] = partPerSample("Thread (pooled)");
    }
}
BENCHMARK(BM_SyncWholeHistory)
    ->ArgNames({"years", "dense"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({5, 0})
    ->Args({10, 0})
    ->Args({1, 1})
    ->Args({5, 1})
    ->Args({10, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
