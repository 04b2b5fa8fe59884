// The demo server with the README's seeded history (`brevaro-health seed --days 730 --seed 7`, about
// 455,000 objects). BM_UploadReadmeSeed: the whole upload as the app sends it, through the app's
// sync engine against the server on its own thread, into a fresh state; wall time, and the
// server's CPU per uploaded sample against the client's (the server keeps pace while it needs less
// per sample than the app). BM_Start: the server's start on that state (until it answers).
// BM_Read: each read the app makes (refresh, charts, sleep, nutrition, the bridge's queue and
// deletions) on that state, as the client sees it (loopback HTTP included), with the server's CPU
// per read. BM_FirstRead: the first read after a start, with the database's pages cached by the
// system or not. BREVARO_BENCH_STORES names a folder that keeps the seeded store and the uploaded state
// between runs.
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include "api/APIClientRun.h"
#include "model/Iso8601.h"
#include "support/AwaitTask.h"
#include "ReadmeStore.h"
#include "ServerThread.h"
#include "SyncedAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <optional>

using namespace brevaro;
using namespace brevaro::demo;
using brevaro::bench::benchFolder;
using brevaro::bench::readmeStore;
using brevaro::bench::threadSeconds;
using brevaro::test::awaitTask;

namespace {

const QString password = QStringLiteral("bench-passwort");
const QString deviceID = QStringLiteral("11111111-2222-3333-4444-555555555555");
// The day after the seed's last day, at noon.
const Timestamp benchNow = *parseIso8601(std::string_view("2026-12-02T12:00:00Z"));

// The demo server on a thread of its own, on a state file.
class DemoServerThread : public bench::WorkerThread
{
public:
    explicit DemoServerThread(const QString &stateFile)
    {
        run([this, stateFile] {
            DemoOptions options;
            options.password = password;
            options.now = benchNow;
            options.stateFile = stateFile;
            m_backend = std::make_unique<DemoBackend>(options);
            m_server = std::make_unique<DemoHttpServer>(*m_backend);
            m_server->listenOnLoopback();
            m_url = m_server->baseUrl();
        });
    }
    ~DemoServerThread()
    {
        run([this] {
            m_server.reset();
            m_backend.reset();
        });
    }

    APIClient client(QString token = {}) const
    {
        APIClient c;
        c.baseURL = m_url;
        c.token = std::move(token);
        c.deviceID = deviceID;
        return c;
    }
    APIClient signedIn() const
    {
        return client(awaitTask(client().loginWithPassword(QStringLiteral("demo@brevaro.example"), password)).accessToken);
    }

private:
    std::unique_ptr<DemoBackend> m_backend;
    std::unique_ptr<DemoHttpServer> m_server;
    QUrl m_url;
};

struct UploadFigures
{
    qint64 uploaded = 0;
    double wallSeconds = 0;
    double serverCPU = 0;
    double clientCPU = 0;
};

// The whole history through the app's sync engine into the server on `stateFile`.
std::optional<UploadFigures> upload(const QString &stateFile)
{
    const std::shared_ptr<HealthStore> health = readmeStore();
    DemoServerThread server(stateFile);
    const APIClient session = server.signedIn();
    const QString bridgeToken = awaitTask(session.issueIOSBridgeToken()).iosBridgeToken;
    const QString userID = awaitTask(session.fetchMe()).user->id;

    qputenv("BREVARO_SERVER_URL", session.baseURL.toString().toUtf8());
    QTemporaryDir dir;
    bench::SyncedAccount account(health, {userID, deviceID, session.token, bridgeToken}, benchNow,
                                 dir.filePath(QStringLiteral("settings.ini")));

    UploadFigures figures;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = bench::processSeconds();
    const double serverBefore = server.cpuSeconds();
    const std::optional<bench::SyncedAccount::Synced> synced = account.syncAll();
    if (!synced)
        return std::nullopt;
    figures.uploaded = synced->uploaded;
    figures.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    figures.serverCPU = server.cpuSeconds() - serverBefore;
    figures.clientCPU = bench::processSeconds() - cpuBefore - figures.serverCPU;
    return figures;
}

// The state with the README's history uploaded, made once per folder.
QString uploadedState()
{
    const QString stateFile = QDir(benchFolder()).filePath(QStringLiteral("demo-readme-730d/demo-server-state.json"));
    QFile done(stateFile + QStringLiteral(".uploaded"));
    if (!done.exists()) {
        QDir(QFileInfo(stateFile).path()).removeRecursively();
        QDir().mkpath(QFileInfo(stateFile).path());
        if (!upload(stateFile))
            qFatal("the upload of the README's history failed");
        if (done.open(QIODevice::WriteOnly))
            done.write("1");
    }
    return stateFile;
}

void BM_UploadReadmeSeed(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::optional<UploadFigures> figures = upload(dir.filePath(QStringLiteral("demo-server-state.json")));
        if (!figures) {
            state.SkipWithError("sync failed");
            return;
        }
        const double samples = double(std::max<qint64>(figures->uploaded, 1));
        state.counters["uploaded"] = double(figures->uploaded);
        state.counters["wall_s"] = figures->wallSeconds;
        state.counters["server_cpu_s"] = figures->serverCPU;
        state.counters["client_cpu_s"] = figures->clientCPU;
        state.counters["server_us_per_sample"] = figures->serverCPU * 1e6 / samples;
        state.counters["client_us_per_sample"] = figures->clientCPU * 1e6 / samples;
    }
}
BENCHMARK(BM_UploadReadmeSeed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the program's start to its first answer is the same, apart from process start-up.
void BM_Start(benchmark::State &state)
{
    const QString stateFile = uploadedState();
    for (auto _ : state) {
        DemoServerThread server(stateFile);
        awaitTask(server.client().fetchMe());
    }
}
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Read
{
    const char *name;
    const char *path;
    // "{from30}", "{from365}" and "{from730}" stand for the day that many days before now.
    std::vector<std::pair<const char *, const char *>> query;
    // Asked with the bridge token instead of the session.
    bool bridge = false;
};

const std::vector<Read> &reads()
{
    static const std::vector<Read> list{
        {"summary", "api/v1/summary", {{"timezone", "Europe/Berlin"}}},
        {"measurements_refresh", "api/v1/measurements", {{"limit", "1000"}}},
        {"measurements_metric", "api/v1/measurements", {{"limit", "1000"}, {"metric", "heart_rate"}}},
        {"measurements_metric_5000", "api/v1/measurements", {{"limit", "5000"}, {"metric", "heart_rate"}}},
        {"measurements_all_5000", "api/v1/measurements", {{"limit", "5000"}}},
        {"measurements_source_5000",
         "api/v1/measurements",
         {{"limit", "5000"}, {"metric", "steps"}, {"source", "apple_health"}}},
        {"measurements_widget_30d",
         "api/v1/measurements",
         {{"limit", "5000"}, {"metric", "heart_rate"}, {"from", "{from30}"}, {"to", "{now}"}, {"carry_forward", "true"}}},
        {"measurements_chart_30d_power",
         "api/v1/measurements",
         {{"limit", "5000"}, {"metric", "cycling_power"}, {"from", "{from30}"}, {"to", "{now}"}}},
        {"series_heart_rate_730d",
         "api/v1/measurements/series",
         {{"metric", "heart_rate"}, {"from", "{from730}"}, {"to", "{now}"}, {"points", "800"}, {"carry_forward", "true"}}},
        {"series_power_730d",
         "api/v1/measurements/series",
         {{"metric", "cycling_power"}, {"from", "{from730}"}, {"to", "{now}"}, {"points", "800"}}},
        {"series_heart_rate_30d",
         "api/v1/measurements/series",
         {{"metric", "heart_rate"}, {"from", "{from30}"}, {"to", "{now}"}, {"points", "800"}}},
        {"daily_30d", "api/v1/dashboard/daily", {{"from", "{from30}"}, {"to", "{now}"}, {"timezone", "Europe/Berlin"}}},
        {"daily_365d", "api/v1/dashboard/daily", {{"from", "{from365}"}, {"to", "{now}"}, {"timezone", "Europe/Berlin"}}},
        {"sleep_30d", "api/v1/sleep/nights", {{"from", "{from30}"}, {"to", "{now}"}, {"timezone", "Europe/Berlin"}}},
        {"sleep_365d", "api/v1/sleep/nights", {{"from", "{from365}"}, {"to", "{now}"}, {"timezone", "Europe/Berlin"}}},
        {"sleep_730d_open", "api/v1/sleep/nights", {{"from", "{from730}"}, {"timezone", "Europe/Berlin"}}},
        {"workouts", "api/v1/workouts", {{"limit", "500"}, {"offset", "0"}}},
        {"connectors", "api/v1/connectors", {}},
        {"nutrition", "api/v1/nutrition", {{"limit", "100"}}},
        {"nutrition_daily", "api/v1/nutrition/daily", {{"days", "14"}, {"timezone", "Europe/Berlin"}}},
        {"bridge_queue", "api/v1/bridge/queue", {{"limit", "500"}}, true},
        {"bridge_deletions", "api/v1/bridge/deletions", {}, true},
    };
    return list;
}

QString queryValue(const char *value)
{
    const QString text = QString::fromLatin1(value);
    for (int days : {30, 365, 730}) {
        if (text == QStringLiteral("{from%1}").arg(days))
            return formatIso8601(benchNow - std::chrono::days(days));
    }
    return text == u"{now}" ? formatIso8601(benchNow) : text;
}

// The task's result as soon as it is there (awaitTask looks only every 10 ms, which would be most
// of a short read).
template <class T>
T awaitAtOnce(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    QEventLoop loop;
    auto waiting = [](QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &failure,
                      QEventLoop &loop) -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        loop.quit();
    }(std::move(task), result, failure, loop);
    if (!waiting.isReady())
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// One server for every read, ended before the application object.
std::unique_ptr<DemoServerThread> readServer;

// The client for a read on `server`, and the read's query.
APIClient readClient(const DemoServerThread &server, const Read &read)
{
    APIClient client = server.signedIn();
    if (read.bridge)
        client = server.client(awaitTask(client.issueIOSBridgeToken()).iosBridgeToken);
    return client;
}

QueryItems readQuery(const Read &read)
{
    QueryItems query;
    for (const auto &[name, value] : read.query)
        query.push_back({QString::fromLatin1(name), queryValue(value)});
    return query;
}

void BM_Read(benchmark::State &state)
{
    const Read &read = reads()[std::size_t(state.range(0))];
    state.SetLabel(read.name);
    if (!readServer)
        readServer = std::make_unique<DemoServerThread>(uploadedState());
    const APIClient client = readClient(*readServer, read);
    const QueryItems query = readQuery(read);
    qint64 bytes = 0;
    const double serverBefore = readServer->cpuSeconds();
    for (auto _ : state) {
        const APIResponse response = awaitAtOnce(client.send(client.makeRequest(QString::fromLatin1(read.path), query), 1));
        if (response.status != 200) {
            state.SkipWithError("the read failed");
            return;
        }
        bytes = response.body.size();
    }
    state.counters["answer_kB"] = double(bytes) / 1024.0;
    state.counters["server_ms"] = benchmark::Counter((readServer->cpuSeconds() - serverBefore) * 1e3,
                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Read)->DenseRange(0, int(reads().size()) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drops the system's cached pages of the uploads' database, as after a restart of the machine or
// while other programs need the memory.
void forgetCachedPages(const QString &stateFile)
{
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const int fd = ::open(QFile::encodeName(uploadStorePath(stateFile) + QLatin1String(suffix)).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The first read after the server's start (from the start to the answer of this read, the
// sign-in not counted), with the database's pages still cached by the system (second argument
// 0) or not (1).
void BM_FirstRead(benchmark::State &state)
{
    const Read &read = reads()[std::size_t(state.range(0))];
    const bool cold = state.range(1) != 0;
    state.SetLabel(std::string(read.name) + (cold ? " cold" : " cached"));
    const QString stateFile = uploadedState();
    // Its mapping would keep the pages cached.
    readServer.reset();
    double serverSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            forgetCachedPages(stateFile);
        auto server = std::make_unique<DemoServerThread>(stateFile);
        const APIClient client = readClient(*server, read);
        const APIRequest request = client.makeRequest(QString::fromLatin1(read.path), readQuery(read));
        const double serverBefore = server->cpuSeconds();
        state.ResumeTiming();
        const APIResponse response = awaitAtOnce(client.send(request, 1));
        state.PauseTiming();
        serverSeconds += server->cpuSeconds() - serverBefore;
        server.reset();
        state.ResumeTiming();
        if (response.status != 200) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.counters["server_ms"] = benchmark::Counter(serverSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
// Series of two years, nights of a year, the summary and the daily totals of a year.
BENCHMARK(BM_FirstRead)
    ->ArgsProduct({{8, 14, 0, 12}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // As the server program does.
    keepFreedMemoryForAnswers();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    readServer.reset();
    return 0;
}
