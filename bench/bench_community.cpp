// The achievement grid with 200 emblems in the offscreen software renderer: the first frame (every
// emblem look drawn once) and a frame after scrolling (emblems come from the cache).
#include "community/BadgeEmblem.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Brevaro_CommunityPlugin)

using namespace brevaro;

namespace {

// 200 tiles in rows of four, as the badge shelf lays them out, in a scrolling view.
const QByteArray grid = R"(
import QtQuick
import Brevaro.Community
Flickable {
    width: 390; height: 844
    contentWidth: width; contentHeight: grid.height
    Grid {
        id: grid
        columns: 4; spacing: 12
        Repeater {
            model: 200
            delegate: BadgeEmblem {
                required property int index
                width: 76; height: 84
                metric: ["steps", "distance_km", "sleep_nights", "training_minutes", "workout_count", "other"][index % 6]
                cadence: ["weekly", "monthly", "lifetime"][Math.floor(index / 6) % 3]
                symbol: ["figure.walk", "bicycle", "moon.stars.fill", "flame.fill", "no.such.symbol"][index % 5]
                achieved: index % 7 !== 0
            }
        }
    }
}
)";

struct RenderedGrid
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;

    RenderedGrid()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(grid, QUrl(QStringLiteral("file:///bench/EmblemGrid.qml")));
        if (component.isError())
            qFatal("%s", qPrintable(component.errorString()));
        root.reset(component.create());
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window->contentItem());
        window->resize(390, 844);
        window->show();
    }
};

void BM_EmblemGridFirstFrame200(benchmark::State &state)
{
    for (auto _ : state) {
        clearEmblemCache();
        RenderedGrid grid;
        benchmark::DoNotOptimize(grid.window->grabWindow().constBits());
    }
}
BENCHMARK(BM_EmblemGridFirstFrame200)->Unit(benchmark::kMillisecond);

void BM_EmblemGridScrolledFrame200(benchmark::State &state)
{
    RenderedGrid grid;
    grid.window->grabWindow();
    double y = 0;
    for (auto _ : state) {
        y = y >= 1400 ? 0 : y + 350;
        grid.root->setProperty("contentY", y);
        benchmark::DoNotOptimize(grid.window->grabWindow().constBits());
    }
}
BENCHMARK(BM_EmblemGridScrolledFrame200)->Unit(benchmark::kMillisecond);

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
