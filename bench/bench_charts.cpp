// Speed of the chart toolkit:
//  - geometry of a 10,000-value metric series: stable sort by time, mapping, the centripetal
//    curve shared by line and area, dots, day ticks and value ticks, written as path data;
//  - the same through the metric chart's view-model (what a data change costs the screen);
//  - an 800-value metric chart drawn in a window by the software scene graph (offscreen): a
//    full frame after a data change, and after a change of size.

#include "ui/ComponentGallery.h"
#include "ui/MetricLineChartModel.h"
#include "ui/chart/LineArea.h"
#include "ui/chart/Series.h"
#include "ui/chart/TimeScale.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

Q_IMPORT_QML_PLUGIN(Brevaro_UiPlugin)

namespace {

using namespace brevaro;
using namespace std::chrono;

const Timestamp origin{sys_days{2026y / January / 1}};

// A day of values every ~8.6 s, in shuffled order as several sources would merge them.
std::vector<Measurement> series(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 3);
    std::vector<Measurement> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        Measurement &m = values[i];
        m.id = QStringLiteral("m-%1").arg(i);
        m.value = 62 + 8 * std::sin(double(i) / 300) + noise(random);
        m.unit = QStringLiteral("count/min");
        m.startAt = origin + milliseconds(8640 * std::int64_t(i));
    }
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

void BM_GeometryOf10000Values(benchmark::State &state)
{
    const std::vector<Measurement> input = series(10000, 1);
    const QTimeZone zone("Europe/Berlin");
    const QRectF plot(40, 8, 340, 200);
    for (auto _ : state) {
        const auto order = chart::sortedOrder(input, [](const Measurement &m) { return m.startAt; });
        std::vector<chart::Point> values;
        values.reserve(order.size());
        for (const std::size_t i : order)
            values.push_back({chart::secondsOf(input[i].startAt), input[i].value});
        const chart::ValueRange range = chart::rangeWithZero(values);
        const chart::LinearScale niceY = chart::LinearScale(range.low, range.high, 0, 1).nice(5);
        const chart::LinearScale y(niceY.domainStart(), niceY.domainEnd(), plot.bottom(), plot.top());
        const chart::TimeScale x(values.front().x, values.back().x, plot.left(), plot.right());
        std::vector<chart::Point> pixels;
        pixels.reserve(values.size());
        for (const chart::Point &p : values)
            pixels.push_back({x.map(p.x), y.map(p.y)});
        const auto paths = chart::lineAreaPaths(pixels, y.map(0), 3);
        const auto dayTicks = x.dayTicks(4, zone);
        const auto valueTicks = niceY.ticks(5);
        benchmark::DoNotOptimize(paths.area.size() + dayTicks.size() + valueTicks.size());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(input.size()));
}
BENCHMARK(BM_GeometryOf10000Values)->Unit(benchmark::kMillisecond);

void BM_ViewModelOf10000Values(benchmark::State &state)
{
    const std::vector<Measurement> input = series(10000, 2);
    MetricLineChartModel chart;
    chart.setSize({390, 230});
    for (auto _ : state) {
        chart.setMeasurements(input);
        benchmark::DoNotOptimize(chart.areaPath().size());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(input.size()));
}
BENCHMARK(BM_ViewModelOf10000Values)->Unit(benchmark::kMillisecond);

struct RenderedChart
{
    QQmlEngine engine;
    MetricLineChartModel model;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> item;

    explicit RenderedChart(std::vector<Measurement> values)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        model.setLabel(QStringLiteral("Herzfrequenz"));
        model.setMeasurements(std::move(values));
        QQmlComponent component(&engine, sharedComponentUrl(QStringLiteral("MetricLineChart")));
        item.reset(component.createWithInitialProperties({{QStringLiteral("chart"), QVariant::fromValue(&model)}}));
        window = std::make_unique<QQuickWindow>();
        auto *quickItem = qobject_cast<QQuickItem *>(item.get());
        quickItem->setParentItem(window->contentItem());
        quickItem->setSize({390, 230});
        window->resize(390, 230);
        window->show();
        window->grabWindow();
    }
};

void BM_FrameAfterDataChange800(benchmark::State &state)
{
    const std::vector<Measurement> first = series(800, 3);
    const std::vector<Measurement> second = series(800, 4);
    RenderedChart chart(first);
    bool flip = false;
    for (auto _ : state) {
        chart.model.setMeasurements(flip ? first : second);
        flip = !flip;
        benchmark::DoNotOptimize(chart.window->grabWindow().constBits());
    }
}
BENCHMARK(BM_FrameAfterDataChange800)->Unit(benchmark::kMillisecond);

// A new size lays the same data out again (as zooming will): no sorting, only mapping and paths.
void BM_FrameAfterResize800(benchmark::State &state)
{
    RenderedChart chart(series(800, 5));
    auto *item = qobject_cast<QQuickItem *>(chart.item.get());
    bool flip = false;
    for (auto _ : state) {
        item->setWidth(flip ? 390 : 370);
        flip = !flip;
        benchmark::DoNotOptimize(chart.window->grabWindow().constBits());
    }
}
BENCHMARK(BM_FrameAfterResize800)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("BENCH_RHI"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
