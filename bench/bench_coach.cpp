// The coach: following a job (client CPU per poll cycle and requests per cycle on a clock moved by
// hand, none after cancellation), and the trend card (800 points sorted once with the latest 60
// handed to the chart; a metric switch until its new frame is drawn by the software renderer).
#include "ServerThread.h"

#include "async/Clock.h"
#include "coach/CoachFeature.h"
#include "coach/CoachViewModel.h"
#include "model/codec/Codec.h"
#include "store/TorvaneStore.h"
#include "support/FakeServer.h"
#include "ui/ComponentRenderer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <random>

using namespace brevaro;
using brevaro::test::FakeAnswer;
using brevaro::test::FakeServer;

namespace {

// Counts every request whose path contains "/coach/". It is never reset: each benchmark reads it
// before and after a phase and uses the difference.
std::atomic<int> coachRequests{0};

template <class T>
FakeAnswer answerOf(const T &value)
{
    return FakeAnswer::json(200, json::encode(value));
}

// Builds `count` point measurements 162 minutes apart and then shuffles them, so whoever receives
// them has to sort them. The value is 40 plus (i·7 + seed) mod 23, so it always lies between 40
// and 62. For example, with seed 7, i = 0 gives 47 and i = 3 gives 40 + 28 mod 23 = 45.
std::vector<Measurement> series(const QString &metric, int count, unsigned seed)
{
    std::vector<Measurement> list(static_cast<std::size_t>(count));
    // A fixed start, so every run builds the same times.
    const Timestamp start{std::chrono::sys_days{std::chrono::year{2026} / 9 / 1}};
    for (int i = 0; i < count; ++i) {
        Measurement &m = list[std::size_t(i)];
        m.metric = metric;
        m.unit = QStringLiteral("ms");
        m.value = 40 + (i * 7 + int(seed)) % 23;
        m.startAt = start + std::chrono::minutes(162 * i);
        m.endAt = m.startAt;
    }
    // Seeding with `seed` gives the same order for the same seed, so each metric's answer is the
    // same on every request.
    std::shuffle(list.begin(), list.end(), std::mt19937(seed));
    return list;
}

void serveCoach(FakeServer &server)
{
    CoachJob job;
    job.id = QStringLiteral("job-1");
    job.status = QStringLiteral("running");
    CoachAnalysis analysis;
    analysis.summary = QStringLiteral("Zusammenfassung");
    analysis.priorities = {QStringLiteral("A"), QStringLiteral("B")};
    // The three bodies are encoded once, outside the responder. Each request then only hands over
    // prepared bytes and does no encoding.
    const QByteArray risk = json::encode(CoachRisk{false, {}, QStringLiteral("Hinweis")});
    const QByteArray latest = json::encode(analysis);
    const QByteArray running = json::encode(job);
    server.recordRequests = false;
    server.responder = [risk, latest, running](const test::RecordedRequest &request) -> std::optional<FakeAnswer> {
        if (request.path.contains(u"/coach/")) {
            ++coachRequests;
            // A path ending in "risk" gets the risk. A path ending in "latest" without "jobs" gets
            // the analysis. Every other coach path, including one with "jobs" that ends in
            // "latest", gets the job whose status stays "running".
            const QByteArray &body = request.path.endsWith(u"risk") ? risk
                                   : request.path.endsWith(u"latest") && !request.path.contains(u"jobs") ? latest
                                                                                                          : running;
            return FakeAnswer::json(200, body);
        }
        if (request.path.endsWith(u"measurements/series")) {
            const QString metric = QUrlQuery(request.query).queryItemValue(QStringLiteral("metric"));
            MeasurementSeries answer;
            // The seed is the metric name's length. Each metric therefore gets 800 points in its
            // own order, while names of equal length share an order.
            answer.points = series(metric, 800, unsigned(metric.size()));
            return answerOf(answer);
        }
        // Paths other than coach and measurement series get no answer from this responder.
        return std::nullopt;
    };
}

// Members are built in declaration order. The directory must exist before the settings file path
// is taken from it, and the settings must exist before the store receives their address.
struct SignedInStore
{
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    TorvaneStore store{&settings};

    // A user and an access token for the built-in server address make the store count as signed
    // in.
    SignedInStore()
    {
        TorvaneUser user;
        user.id = QStringLiteral("user-1");
        store.setUser(user);
        store.setAccessToken(QStringLiteral("tok"), store.builtInServerAddress());
    }
};

// Moves the clock to the poller's wake-up and runs the loop until the cycle's refresh is over.
bool pollCycle(ManualClock &clock, CoachFeature &coach)
{
    clock.advance(CoachFeature::pollingInterval);
    // Waits up to 10 s until no refresh is running and either the poller sleeps on the clock again
    // (one sleeper) or polling has ended. It returns false on timeout.
    return QTest::qWaitFor([&] { return !coach.isRefreshing() && (clock.sleeperCount() == 1 || !coach.isPolling()); },
                           10'000);
}

void BM_PollerCycle(benchmark::State &state)
{
    bench::ServerThread server(serveCoach);
    // The fake server's address is set before the store and the feature are created.
    qputenv("BREVARO_SERVER_URL", server.url().toString().toUtf8());
    SignedInStore signedIn;
    ManualClock clock;
    CoachFeature coach(signedIn.store, clock);
    coach.startCoachJobPolling();
    const int before = coachRequests;
    const double cpuBefore = bench::processSeconds();
    const double serverBefore = server.cpuSeconds();
    std::int64_t cycles = 0;
    for (auto _ : state) {
        // A poller ends silently after 90 cycles: the coach screen would start the next one.
        if (!coach.isPolling())
            coach.startCoachJobPolling();
        if (!pollCycle(clock, coach)) {
            state.SkipWithError("the cycle did not end");
            break;
        }
        ++cycles;
    }
    // The server runs in this process, so its CPU time is subtracted from the process's. For
    // example, 2.0 s of process time minus 0.5 s of server time over 900 cycles gives about 1667
    // µs per cycle.
    const double clientSeconds = (bench::processSeconds() - cpuBefore) - (server.cpuSeconds() - serverBefore);
    const int during = coachRequests - before;
    // Cancelled: the clock moves on, nothing more is asked.
    coach.cancelCoachWork();
    // After cancelling, ten intervals pass with 5 ms of event loop each. Any coach request in that
    // time shows up in requests_after_cancel.
    const int atCancel = coachRequests;
    for (int i = 0; i < 10; ++i) {
        clock.advance(CoachFeature::pollingInterval);
        QTest::qWait(5);
    }
    state.counters["client_cpu_us_per_cycle"] = cycles ? clientSeconds * 1e6 / double(cycles) : 0;
    state.counters["requests_per_cycle"] = cycles ? double(during) / double(cycles) : 0;
    state.counters["requests_after_cancel"] = coachRequests - atCancel;
}
// With a fixed 900 iterations, the 90-cycle poller is restarted ten times.
BENCHMARK(BM_PollerCycle)->Unit(benchmark::kMicrosecond)->Iterations(900);

// The newest answer's 800 points sorted once; the chart gets the latest 60.
void BM_TrendAccept800(benchmark::State &state)
{
    SignedInStore signedIn;
    // No server and no manual clock are needed: the points are handed over directly.
    CoachFeature coach(signedIn.store);
    CoachViewModel page(coach);
    const std::vector<Measurement> answer = series(QStringLiteral("hrv_sdnn"), 800, 7);
    for (auto _ : state) {
        page.acceptTrendPoints(answer);
        // Reading the line pieces' count keeps the chart's work from being optimised away.
        benchmark::DoNotOptimize(page.trendChart()->linePieces().size());
    }
    // Read after the loop: how many points were kept sorted, against how many reached the chart.
    state.counters["points_sorted"] = double(page.trendMeasurements().size());
    state.counters["points_to_chart"] = double(page.trendChart()->points().size());
}
BENCHMARK(BM_TrendAccept800)->Unit(benchmark::kMicrosecond);

// A metric switch on the trend card: the load of 800 points from the fake server, the sort, and
// the chart's new frame in the software renderer. `frame_ms` is the drawing alone.
void BM_TrendMetricSwitchFrame(benchmark::State &state)
{
    bench::ServerThread server(serveCoach);
    qputenv("BREVARO_SERVER_URL", server.url().toString().toUtf8());
    SignedInStore signedIn;
    CoachFeature coach(signedIn.store);
    CoachViewModel page(coach);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, sharedComponentUrl(QStringLiteral("MetricLineChart")));
    std::unique_ptr<QObject> item(
        component.createWithInitialProperties({{QStringLiteral("chart"), QVariant::fromValue(page.trendChart())}}));
    auto *quickItem = qobject_cast<QQuickItem *>(item.get());
    QQuickWindow window;
    quickItem->setParentItem(window.contentItem());
    // The item and the window share one size, so each grab draws exactly the chart.
    quickItem->setSize({358, 220});
    window.resize(358, 220);
    window.show();
    // One grab before the loop draws the first frame, so the setup is not counted in the first
    // iteration.
    window.grabWindow();
    double frameSeconds = 0;
    int index = 0;
    for (auto _ : state) {
        // Starts at the list's second entry and wraps around, so every iteration asks for a
        // different metric than the one before.
        index = (index + 1) % int(CoachViewModel::trendMetrics.size());
        page.setTrendMetric(CoachViewModel::trendMetrics.at(index));
        if (!QTest::qWaitFor([&] { return !page.trendLoading(); }, 10'000)) {
            state.SkipWithError("the trend did not load");
            break;
        }
        // Only the grab is timed. The load and sort are waited out above, outside this
        // measurement.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window.grabWindow().constBits());
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The average drawing time per iteration, in milliseconds.
    state.counters["frame_ms"] = benchmark::Counter(frameSeconds * 1e3 / double(state.iterations()));
    state.counters["points_drawn"] = double(page.trendChart()->points().size());
}
BENCHMARK(BM_TrendMetricSwitchFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform and the software graphics API are chosen before the QGuiApplication and any
    // window exist, because both are read when those are created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown command-line arguments end the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
