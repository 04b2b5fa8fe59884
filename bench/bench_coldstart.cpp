// Cold start: from starting the process to its first frame, `Brevaro --self-test` (signed out,
// offscreen, started as a user's start is, against the demo server) against a bare Qt Quick window,
// in alternating runs. Reports the medians and their ratio; the goal is a ratio of at most 1.5.
// The app's first frame holds only the splash's mark: beside it, the time to the frame with the
// complete splash (mark and words) and to the frame with the sign-in screen usable (the splash
// faded out, the screen built), the latter against the bare window plus the splash's fixed 0.9 s
// minimum and 0.3 s fade. On a busy machine the wall times scatter: the CPU
// time each process has used when its first frame is out is the steadier figure (the CPU of the
// whole run adds what is built after that frame).
#include "DemoServerProcess.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <vector>

#include <sys/resource.h>

namespace {

struct Run
{
    // From the start of the process to the frame it reports; negative on failure.
    double firstFrameMs = -1;
    // User and system time of the whole run, and of the part before the first frame.
    double cpuMs = 0;
    double cpuToFrameMs = 0;
    // The app only: to the complete splash and to the usable screen behind it.
    double splashCompleteMs = -1;
    double usableMs = -1;
};

// The server the app asks at start (its session check); set once for all runs.
QString serverAddress = QStringLiteral("http://127.0.0.1:9");

// One second of silence (16 kHz, mono, 16 bit) for the microphone stand-in: the app starts as with
// a microphone, without the stand-in's generated night and without a sound server.
QString quietWaveFile(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("quiet.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const quint32 rate = 16000;
    const quint32 bytes = rate * 2;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    out.writeRawData(QByteArray(int(bytes), '\0').constData(), int(bytes));
    return path;
}

double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A user of their own for each run: no session, the demo server. A returning user has
// started the program once before (its settings and health store exist); a first start makes
// them, which on a slow disk is mostly the wait for the new store's file syncs.
Run firstFrame(const QString &program, const QStringList &arguments, bool returning)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.filePath(QString::fromLatin1(folder)));
    environment.insert(QStringLiteral("BREVARO_SERVER_URL"), serverAddress);
    environment.insert(QStringLiteral("BREVARO_SELF_TEST_UNTIL_SIGN_IN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("BREVARO_SLEEP_AUDIO"), quietWaveFile(home));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (returning) {
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        process.readAllStandardError();
    }
    const double cpuBefore = childrenCpuMs();
    const auto started = std::chrono::steady_clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    static const QRegularExpression frame(QStringLiteral("frame at (\\d+) ns after (\\d+) us of CPU"));
    const QString output = QString::fromLocal8Bit(process.readAllStandardError());
    const auto match = frame.match(output);
    if (!match.hasMatch())
        return {};
    const auto sinceStart = [&](const QString &nanoseconds) {
        const auto at = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds.toLongLong()));
        return std::chrono::duration<double, std::milli>(at - started).count();
    };
    Run run{sinceStart(match.captured(1)), childrenCpuMs() - cpuBefore, match.captured(2).toDouble() / 1000};
    static const QRegularExpression complete(QStringLiteral("splash complete at (\\d+) ns"));
    static const QRegularExpression usable(QStringLiteral("screen usable at (\\d+) ns"));
    if (const auto found = complete.match(output); found.hasMatch())
        run.splashCompleteMs = sinceStart(found.captured(1));
    if (const auto found = usable.match(output); found.hasMatch())
        run.usableMs = sinceStart(found.captured(1));
    return run;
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
    std::vector<double> appCpu;
    std::vector<double> bareCpu;
    std::vector<double> appCpuToFrame;
    std::vector<double> bareCpuToFrame;
    std::vector<double> splashComplete;
    std::vector<double> usable;
    for (auto _ : state) {
        const bool returning = state.range(0) != 0;
        const Run bareRun = firstFrame(QStringLiteral(BREVARO_BARE_WINDOW), {}, returning);
        const Run appRun = firstFrame(QStringLiteral(BREVARO_APP), {QStringLiteral("--self-test")}, returning);
        if (bareRun.firstFrameMs < 0 || appRun.firstFrameMs < 0) {
            state.SkipWithError("a program did not report its first frame");
            return;
        }
        if (appRun.splashCompleteMs < 0 || appRun.usableMs < 0) {
            state.SkipWithError("the app did not report its complete splash and usable screen");
            return;
        }
        splashComplete.push_back(appRun.splashCompleteMs);
        usable.push_back(appRun.usableMs);
        bare.push_back(bareRun.firstFrameMs);
        app.push_back(appRun.firstFrameMs);
        bareCpu.push_back(bareRun.cpuMs);
        appCpu.push_back(appRun.cpuMs);
        bareCpuToFrame.push_back(bareRun.cpuToFrameMs);
        appCpuToFrame.push_back(appRun.cpuToFrameMs);
        state.SetIterationTime((bareRun.firstFrameMs + appRun.firstFrameMs) / 1000);
    }
    state.counters["app_ms"] = median(app);
    state.counters["bare_window_ms"] = median(bare);
    state.counters["ratio"] = median(app) / median(bare);
    state.counters["app_cpu_ms"] = median(appCpu);
    state.counters["bare_window_cpu_ms"] = median(bareCpu);
    state.counters["cpu_ratio"] = median(appCpu) / median(bareCpu);
    state.counters["app_cpu_to_frame_ms"] = median(appCpuToFrame);
    state.counters["bare_window_cpu_to_frame_ms"] = median(bareCpuToFrame);
    state.counters["cpu_to_frame_ratio"] = median(appCpuToFrame) / median(bareCpuToFrame);
    state.counters["splash_complete_ms"] = median(splashComplete);
    state.counters["splash_complete_ratio"] = median(splashComplete) / median(bare);
    state.counters["sign_in_usable_ms"] = median(usable);
    // The splash stays at least 0.9 s and fades in 0.3 s: the usable screen against bare + 1.2 s.
    state.counters["sign_in_usable_ratio"] = median(usable) / (median(bare) + 1200);
}
BENCHMARK(BM_ColdStartFirstFrame)->ArgName("returning")->Arg(1)->Arg(0)->UseManualTime()->Iterations(9)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir serverFolder;
    const brevaro::bench::DemoServerProcess server(serverFolder.path());
    if (server.port() == 0) {
        std::fprintf(stderr, "the demo server did not start\n");
        return 1;
    }
    serverAddress = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
