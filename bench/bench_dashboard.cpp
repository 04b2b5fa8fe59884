// Speed of the dashboard's view-models:
//  - the measurements grid and the overview tiles after a store update of 5,000 measurements
//    (index by metric, one card or tile per metric);
//  - the metric detail accepting a load of 5,000 values (newest 250, latest, medians, chart);
//  - the track map of a 10,000-point track: projection, coloured pieces and path data for one
//    size, a change of colouring, and the nearest point to the pointer.

#include "api/InMemoryKeychain.h"
#include "dashboard/MeasurementsViewModel.h"
#include "dashboard/MetricDetailViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/WorkoutMapModel.h"
#include "store/TorvaneStore.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

using namespace brevaro;
using namespace std::chrono;

const Timestamp origin{sys_days{2026y / December / 1}};

QStringList metricKeys()
{
    QStringList keys{QStringLiteral("steps"), QStringLiteral("active_energy"), QStringLiteral("hrv_sdnn"),
                     QStringLiteral("vo2max"), QStringLiteral("body_battery"), QStringLiteral("heart_rate")};
    for (int i = 0; keys.size() < 30; ++i)
        keys << QStringLiteral("metric_%1").arg(i);
    return keys;
}

std::vector<Measurement> measurements(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(30, 90);
    const QStringList keys = metricKeys();
    std::vector<Measurement> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        Measurement &m = result[i];
        m.id = QStringLiteral("m%1-%2").arg(seed).arg(i);
        m.metric = keys[qsizetype(i % std::size_t(keys.size()))];
        m.value = value(random);
        m.unit = QStringLiteral("ms");
        m.startAt = origin + seconds(i * 500);
        m.endAt = m.startAt;
        m.source = i % 3 ? QStringLiteral("garmin") : QStringLiteral("withings");
    }
    return result;
}

// A store with a catalogue of 30 metrics, never connected to a server.
struct BenchStore
{
    BenchStore()
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        store = std::make_unique<TorvaneStore>(settings.get(), std::make_shared<InMemoryKeychain>());
        std::vector<MetricDefinition> definitions;
        for (const QString &key : metricKeys()) {
            MetricDefinition d;
            d.key = key;
            d.label = key;
            d.unit = QStringLiteral("ms");
            definitions.push_back(d);
        }
        store->setDefinitions(std::move(definitions));
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<TorvaneStore> store;
};

WallClock fixedClock()
{
    return WallClock::fixed(origin + days(30), QTimeZone("Europe/Berlin"));
}

// A store update of 5,000 measurements as one screen's view-model sees it.
template <class Model>
void storeUpdate5000(benchmark::State &state)
{
    BenchStore s;
    Model model(*s.store, fixedClock());
    const auto a = measurements(5000, 1);
    const auto b = measurements(5000, 2);
    bool flip = false;
    for (auto _ : state) {
        s.store->setMeasurements(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(&model);
    }
}

void BM_MeasurementsGridUpdate5000(benchmark::State &state)
{
    storeUpdate5000<MeasurementsViewModel>(state);
}
BENCHMARK(BM_MeasurementsGridUpdate5000)->Unit(benchmark::kMillisecond);

void BM_OverviewTilesUpdate5000(benchmark::State &state)
{
    storeUpdate5000<DashboardViewModel>(state);
}
BENCHMARK(BM_OverviewTilesUpdate5000)->Unit(benchmark::kMillisecond);

void BM_MetricDetailLoad5000(benchmark::State &state)
{
    BenchStore s;
    MetricDefinition vo2max;
    vo2max.key = QStringLiteral("vo2max");
    vo2max.label = QStringLiteral("VO2max");
    MetricDetailViewModel detail(*s.store, vo2max, fixedClock());
    detail.chart()->setSize({358, 280});
    auto values = measurements(5000, 3);
    for (Measurement &m : values)
        m.metric = vo2max.key;
    for (auto _ : state) {
        detail.showLoaded(values, values, 5000, false, false);
        benchmark::DoNotOptimize(detail.recentValues().size());
    }
}
BENCHMARK(BM_MetricDetailLoad5000)->Unit(benchmark::kMillisecond);

std::vector<WorkoutTrackPoint> track(std::size_t count)
{
    std::vector<WorkoutTrackPoint> points(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / double(count) * 2 * M_PI;
        WorkoutTrackPoint &p = points[i];
        p.latitude = 48.137 + 0.02 * std::sin(t);
        p.longitude = 11.575 + 0.03 * std::cos(t);
        p.altitudeMeters = 520 + 40 * std::sin(3 * t);
        p.heartRateBpm = 140 + 20 * std::cos(5 * t);
        p.speedMps = 3 + std::sin(7 * t);
    }
    return points;
}

void BM_TrackMapLoad10000(benchmark::State &state)
{
    const auto points = track(10000);
    for (auto _ : state) {
        WorkoutMapModel map;
        map.setPoints(points);
        map.setSize({358, 320});
        benchmark::DoNotOptimize(map.pieces().size());
    }
}
BENCHMARK(BM_TrackMapLoad10000)->Unit(benchmark::kMillisecond);

void BM_TrackMapRecolour10000(benchmark::State &state)
{
    WorkoutMapModel map;
    map.setPoints(track(10000));
    map.setSize({358, 320});
    bool flip = false;
    for (auto _ : state) {
        map.setMode(flip ? dashboard::TrackColorMode::altitude : dashboard::TrackColorMode::heartRate);
        flip = !flip;
        benchmark::DoNotOptimize(map.pieces().size());
    }
}
BENCHMARK(BM_TrackMapRecolour10000)->Unit(benchmark::kMillisecond);

void BM_TrackMapHover10000(benchmark::State &state)
{
    WorkoutMapModel map;
    map.setPoints(track(10000));
    map.setSize({358, 320});
    double x = 0;
    for (auto _ : state) {
        map.selectAt(x, 160);
        x = x > 358 ? 0 : x + 7;
        benchmark::DoNotOptimize(map.selectedIndex());
    }
}
BENCHMARK(BM_TrackMapHover10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
