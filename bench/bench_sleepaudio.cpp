// Cost of the sleep-sound monitor on a live 48 kHz stream:
//  - one second of audio through the whole path: capture block (4,096 frames), decimation on the
//    capture side, the hand-off to the main thread, level, segmentation, pre-roll and, for the
//    loud parts, event features, the rule set, the clip and its base64; counters give the CPU
//    share of one core, the hand-offs per audio second and the heap allocations per quiet block;
//  - building the largest clip (24 s at 16 kHz).

#include "model/Iso8601.h"
#include "platform/audio/PowerSource.h"
#include "platform/audio/RecordPermission.h"
#include "platform/audio/SyntheticAudioInput.h"
#include "sleep/SleepAudioMonitor.h"
#include "sleep/WaveClip.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

void *operator new(std::size_t size)
{
    ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace brevaro;

constexpr double inputRate = 48000;

struct Rig {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("b.ini")), QSettings::IniFormat};
    RecordPermission permission{settings};
    SyntheticAudioInput input{AudioInput::Format{inputRate, 1}};
    FixedPowerSource power{true};
    QDateTime wall{QDate(2026, 3, 10), QTime(23, 0)};
    SleepAudioMonitor monitor{input, permission, power, WallClock([this] { return fromQDateTime(wall); })};
    long handOffs = 0;

    Rig()
    {
        UserProfile profile;
        profile.sleepAudioEnabled = true;
        profile.sleepAudioRecordingConsent = true;
        // Every event carries a clip: the dearest case.
        profile.sleepAudioRetainRecordings = true;
        monitor.configure(profile, [](SleepAudioEventUpload, std::stop_token) -> QCoro::Task<void> { co_return; });
        auto start = monitor.updateMonitoring(wall);
        QCoreApplication::processEvents();
    }

    // Feeds `sound` in capture blocks and lets the main thread take each hand-off.
    void play(const std::vector<float> &sound)
    {
        for (std::size_t at = 0; at + AudioInput::blockFrames <= sound.size(); at += AudioInput::blockFrames) {
            input.feed(std::span<const float>(sound).subspan(at, AudioInput::blockFrames));
            ++handOffs;
            QCoreApplication::processEvents();
            wall = wall.addMSecs(85);
        }
    }
};

void BM_DetectorLiveStream(benchmark::State &state)
{
    Rig rig;
    // 20 s of a quiet room with a breath every five seconds (loud about a third of the time).
    const std::vector<float> night = SyntheticAudioInput::generatedBreathing(inputRate);
    for (auto _ : state)
        rig.play(night);
    const double audioSeconds = 20.0 * static_cast<double>(state.iterations());
    state.counters["cpu_per_audio_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["handoffs_per_audio_s"] = static_cast<double>(rig.handOffs) / audioSeconds;
}
BENCHMARK(BM_DetectorLiveStream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_QuietBlockAllocations(benchmark::State &state)
{
    Rig rig;
    std::vector<float> quiet(1366, 0.0001f);
    for (int i = 0; i < 400; ++i)
        rig.monitor.processSamples(quiet);
    const long before = allocations.load();
    long blocks = 0;
    for (auto _ : state) {
        rig.monitor.processSamples(quiet);
        ++blocks;
    }
    state.counters["allocs_per_block"] = static_cast<double>(allocations.load() - before) / static_cast<double>(blocks);
}
BENCHMARK(BM_QuietBlockAllocations);

void BM_ClipBuild24s(benchmark::State &state)
{
    std::vector<float> samples(24 * 16000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.3 * std::sin(static_cast<double>(i) * 0.02));
    for (auto _ : state) {
        QByteArray clip = makeWAVClip(samples, 16000);
        benchmark::DoNotOptimize(clip.data());
    }
}
BENCHMARK(BM_ClipBuild24s)->Unit(benchmark::kMillisecond);

void BM_ClipBuild24sFrom22050(benchmark::State &state)
{
    std::vector<float> samples(24 * 22050, 0.1f);
    for (auto _ : state) {
        QByteArray clip = makeWAVClip(samples, 22050);
        benchmark::DoNotOptimize(clip.data());
    }
}
BENCHMARK(BM_ClipBuild24sFrom22050)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
