// The README's history through the app's sync engine against the demo server, which runs as a
// process of its own: this process is the app's side alone, with the C library's allocator as the
// app has it.
// BM_FirstUploadMemory: the first upload of the README's seeded history (`brevaro-health seed --days
// 730 --seed 7`, about 455,000 objects) into a fresh account; the resident set before it (the
// account set up, the store open), its peak during it and what stays after the last run (its
// growth apart as heap and file pages), with the heap in use and the free heap the allocator
// keeps after it (resident or handed back).
// BM_RestartBacklogFirstBatch: the app started again after that upload, with the README's seed
// command run once more while it was closed (with another seed value, 8: the same command again
// would only meet the stored identifiers, so every object is a new one); the CPU time of the process from the start until its first import request
// leaves, and of the whole run that uploads the backlog.
// BREVARO_BENCH_STORES names a folder that keeps the seeded store, the uploaded account and the
// store with its backlog between runs.
#include "api/APIClientRun.h"
#include "model/Iso8601.h"
#include "support/AwaitTask.h"

#include "CountingRelay.h"
#include "DemoServerProcess.h"
#include "ProcessMemory.h"
#include "ReadmeStore.h"
#include "ServerThread.h"
#include "SyncedAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <optional>
#include <tuple>
#include <utility>

using namespace brevaro;
using brevaro::bench::processSeconds;
using brevaro::bench::statusKB;
using brevaro::test::awaitTask;

namespace {

const QString deviceID = QStringLiteral("11111111-2222-3333-4444-555555555555");
// The day after the seed's last day, at noon.
const Timestamp benchNow = *parseIso8601(std::string_view("2026-12-02T12:00:00Z"));

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        QFile::copy(file, target);
    }
}

// The member account of the server on `port`, signed in, with a bridge token for this device.
bench::SyncAccess signIn(quint16 port)
{
    APIClient client;
    client.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    client.deviceID = deviceID;
    client.token = awaitTask(client.loginWithPassword(QString::fromLatin1(bench::DemoServerProcess::memberEmail),
                                                      QString::fromLatin1(bench::DemoServerProcess::memberPassword)))
                       .accessToken;
    const QString bridgeToken = awaitTask(client.issueIOSBridgeToken()).iosBridgeToken;
    const QString userID = awaitTask(client.fetchMe()).user->id;
    return {userID, deviceID, client.token, bridgeToken};
}

// Runs the events that a finished run left (deferred deletes, the settings' writes).
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The heap in use and the free heap the allocator holds (every arena), in MB.
std::pair<double, double> heapMB()
{
    const struct mallinfo2 heap = mallinfo2();
    return {double(heap.uordblks + heap.hblkhd) / 1024.0 / 1024.0, double(heap.fordblks) / 1024.0 / 1024.0};
}

// An account folder: the health store, the app's settings and the server's state.
struct AccountFolder
{
    QString root;
    QString health() const { return QDir(root).filePath(QStringLiteral("health.sqlite")); }
    QString settings() const { return QDir(root).filePath(QStringLiteral("app/settings.ini")); }
    QString server() const { return QDir(root).filePath(QStringLiteral("server")); }
};

struct UploadFigures
{
    std::optional<bench::SyncedAccount::Synced> synced;
    double beforeMB = 0;
    double peakMB = 0;
    double afterMB = 0;
    double heapInUseMB = 0;
    double heapFreeMB = 0;
    // The growth of the resident set from before to after, apart as heap (anonymous) and file
    // pages (the libraries' code that the upload first ran).
    double anonGrowthMB = 0;
    double fileGrowthMB = 0;
    double clientCPU = 0;
};

// The first upload of the README's store (a copy of it in `folder`) into a fresh account.
UploadFigures firstUpload(const AccountFolder &folder)
{
    QDir().mkpath(folder.server());
    QDir().mkpath(QFileInfo(folder.settings()).path());
    QFile::remove(folder.health());
    // The sync writes the server's queued values into the store: a copy keeps the seeded one.
    QFile::copy(bench::readmeStorePath(), folder.health());
    UploadFigures figures;
    const bench::DemoServerProcess server(folder.server());
    if (server.port() == 0)
        return figures;
    const bench::SyncAccess access = signIn(server.port());
    qputenv("BREVARO_SERVER_URL", QStringLiteral("http://127.0.0.1:%1/").arg(server.port()).toUtf8());
    {
        bench::SyncedAccount account(bench::readmeStore(folder.health()), access, benchNow, folder.settings());
        account.bridge->reader().store()->isHealthDataAvailable();
        settle();
        figures.beforeMB = double(statusKB("VmRSS:")) / 1024.0;
        const qint64 anonBeforeKB = statusKB("RssAnon:");
        const qint64 fileBeforeKB = statusKB("RssFile:");
        bench::resetPeak();
        const double cpuBefore = processSeconds();
        figures.synced = account.syncAll();
        figures.clientCPU = processSeconds() - cpuBefore;
        settle();
        figures.peakMB = double(statusKB("VmHWM:")) / 1024.0;
        figures.afterMB = double(statusKB("VmRSS:")) / 1024.0;
        figures.anonGrowthMB = double(statusKB("RssAnon:") - anonBeforeKB) / 1024.0;
        figures.fileGrowthMB = double(statusKB("RssFile:") - fileBeforeKB) / 1024.0;
        std::tie(figures.heapInUseMB, figures.heapFreeMB) = heapMB();
    }
    return figures;
}

void BM_FirstUploadMemory(benchmark::State &state)
{
    bench::readmeStorePath();
    for (auto _ : state) {
        QTemporaryDir scratch;
        const UploadFigures figures = firstUpload({scratch.path()});
        if (!figures.synced) {
            state.SkipWithError("sync failed");
            return;
        }
        state.counters["uploaded"] = double(figures.synced->uploaded);
        state.counters["runs"] = figures.synced->runs;
        state.counters["client_cpu_s"] = figures.clientCPU;
        state.counters["rss_before_MB"] = figures.beforeMB;
        state.counters["rss_peak_MB"] = figures.peakMB;
        state.counters["rss_after_MB"] = figures.afterMB;
        state.counters["after_per_before"] = figures.afterMB / figures.beforeMB;
        state.counters["anon_growth_MB"] = figures.anonGrowthMB;
        state.counters["file_growth_MB"] = figures.fileGrowthMB;
        state.counters["heap_in_use_MB"] = figures.heapInUseMB;
        state.counters["heap_free_MB"] = figures.heapFreeMB;
    }
}
BENCHMARK(BM_FirstUploadMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The account after the first upload, with the README's two years seeded into its store once more
// (another seed value), made once per folder.
AccountFolder backlogAccount(qint64 &backlog)
{
    const AccountFolder folder{QDir(bench::benchFolder()).filePath(QStringLiteral("sync-readme-730d-backlog"))};
    QFile done(folder.root + QStringLiteral(".backlog"));
    if (done.open(QIODevice::ReadOnly)) {
        backlog = done.readAll().trimmed().toLongLong();
        return folder;
    }
    QDir(folder.root).removeRecursively();
    if (!firstUpload(folder).synced)
        qFatal("the upload of the README's history failed");
    backlog = bench::seedReadmeHistory(folder.health(), 8);
    if (done.open(QIODevice::WriteOnly))
        done.write(QByteArray::number(backlog));
    return folder;
}

void BM_RestartBacklogFirstBatch(benchmark::State &state)
{
    qint64 backlog = 0;
    const AccountFolder kept = backlogAccount(backlog);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir scratch;
        const AccountFolder folder{scratch.path()};
        copyFolder(kept.root, folder.root);
        QFile::remove(QDir(folder.server()).filePath(QStringLiteral("port")));
        const bench::DemoServerProcess server(folder.server());
        if (server.port() == 0) {
            state.SkipWithError("demo server did not start");
            return;
        }
        const bench::SyncAccess access = signIn(server.port());
        bench::CountingRelay relay(server.port());
        std::optional<double> firstBatchCPU;
        double cpuBefore = 0;
        relay.onRequest = [&](const QByteArray &path) {
            if (!firstBatchCPU && path.endsWith("/bridge/import"))
                firstBatchCPU = processSeconds() - cpuBefore;
        };
        qputenv("BREVARO_SERVER_URL", QStringLiteral("http://127.0.0.1:%1/").arg(relay.port()).toUtf8());
        settle();
        const double beforeMB = double(statusKB("VmRSS:")) / 1024.0;
        bench::resetPeak();
        state.ResumeTiming();
        cpuBefore = processSeconds();
        // From the app's start: the store opened afresh, the account as the settings left it.
        bench::SyncedAccount account(bench::readmeStore(folder.health()), access, benchNow, folder.settings());
        const std::optional<bench::SyncedAccount::Synced> synced = account.syncAll();
        const double runCPU = processSeconds() - cpuBefore;
        settle();
        const double afterMB = double(statusKB("VmRSS:")) / 1024.0;
        const auto [heapInUseMB, heapFreeMB] = heapMB();
        if (!synced || !firstBatchCPU) {
            state.SkipWithError("sync failed");
            return;
        }
        state.counters["backlog_objects"] = double(backlog);
        state.counters["uploaded"] = double(synced->uploaded);
        state.counters["first_batch_cpu_s"] = *firstBatchCPU;
        state.counters["run_cpu_s"] = runCPU;
        state.counters["rss_before_MB"] = beforeMB;
        state.counters["rss_peak_MB"] = double(statusKB("VmHWM:")) / 1024.0;
        state.counters["rss_after_MB"] = afterMB;
        state.counters["after_per_before"] = afterMB / beforeMB;
        state.counters["heap_in_use_MB"] = heapInUseMB;
        state.counters["heap_free_MB"] = heapFreeMB;
    }
}
BENCHMARK(BM_RestartBacklogFirstBatch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
