// Cold start: from starting the process to its first frame, `Brevaro --self-test` (signed out,
// offscreen) against a bare Qt Quick window, in alternating runs. Reports the medians and their
// ratio; the goal is a ratio of at most 1.5.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Milliseconds from the start of the process to the frame it reports; negative on failure.
double firstFrameMs(const QString &program, const QStringList &arguments)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A fresh user each time: no settings, no session, a closed port as the server.
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.filePath(QString::fromLatin1(folder)));
    environment.insert(QStringLiteral("BREVARO_SERVER_URL"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("BREVARO_SLEEP_AUDIO"), QStringLiteral("generated"));
    QProcess process;
    process.setProcessEnvironment(environment);
    const auto started = std::chrono::steady_clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    static const QRegularExpression frame(QStringLiteral("frame at (\\d+) ns"));
    const auto match = frame.match(QString::fromLocal8Bit(process.readAllStandardError()));
    if (!match.hasMatch())
        return -1;
    const auto framed = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(match.captured(1).toLongLong()));
    return std::chrono::duration<double, std::milli>(framed - started).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ColdStartFirstFrame(benchmark::State &state)
{
    std::vector<double> app;
    std::vector<double> bare;
    for (auto _ : state) {
        const double bareMs = firstFrameMs(QStringLiteral(BREVARO_BARE_WINDOW), {});
        const double appMs = firstFrameMs(QStringLiteral(BREVARO_APP), {QStringLiteral("--self-test")});
        if (bareMs < 0 || appMs < 0) {
            state.SkipWithError("a program did not report its first frame");
            return;
        }
        bare.push_back(bareMs);
        app.push_back(appMs);
        state.SetIterationTime((bareMs + appMs) / 1000);
    }
    state.counters["app_ms"] = median(app);
    state.counters["bare_window_ms"] = median(bare);
    state.counters["ratio"] = median(app) / median(bare);
}
BENCHMARK(BM_ColdStartFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
