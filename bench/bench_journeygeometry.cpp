// The geometry of one journey per refresh: trail, position, encounter and the diary's nodes, for a
// journey that has walked every edge of a long chain (each edge with 20 drawn points). Linear in
// the journey: the id maps are built once per journey value.
#include "stories/JourneyGeometry.h"

#include <QSet>

#include <benchmark/benchmark.h>

using namespace brevaro;

namespace {

StoryJourney longJourney(int edges)
{
    StoryJourney journey;
    journey.visited = std::vector<QString>{};
    journey.decisions = std::vector<StoryDecision>{};
    for (int i = 0; i <= edges; ++i) {
        StoryNode node;
        node.id = QStringLiteral("n%1").arg(i);
        node.position = {double(i) / edges, 0.5};
        journey.story.nodes.push_back(node);
    }
    for (int i = 0; i < edges; ++i) {
        StoryEdge edge;
        edge.id = QStringLiteral("e%1").arg(i);
        edge.from = QStringLiteral("n%1").arg(i);
        edge.to = QStringLiteral("n%1").arg(i + 1);
        edge.meters = 1000;
        std::vector<StoryPoint> points;
        for (int p = 0; p < 20; ++p)
            points.push_back({(i + p / 19.0) / edges, 0.5 + 0.01 * (p % 3)});
        edge.points = points;
        journey.story.edges.push_back(edge);
        if (i + 1 < edges) {
            journey.visited->push_back(edge.from);
            journey.decisions->push_back({edge.from, edge.id, QStringLiteral("R%1").arg(i)});
        }
    }
    journey.visited->push_back(QStringLiteral("n%1").arg(edges - 1));
    journey.currentNode = QStringLiteral("n%1").arg(edges - 1);
    journey.currentEdge = QStringLiteral("e%1").arg(edges - 1);
    journey.edgeMeters = 400;
    return journey;
}

void geometryPerRefresh(benchmark::State &state)
{
    const StoryJourney journey = longJourney(int(state.range(0)));
    for (auto _ : state) {
        const JourneyGeometry geometry(journey);
        auto trail = geometry.trail();
        auto position = geometry.position();
        auto encounter = geometry.encounter();
        const QSet<QString> visited(journey.visited->begin(), journey.visited->end());
        std::size_t diary = 0;
        for (const StoryNode &node : journey.story.nodes)
            diary += visited.contains(node.id) ? 1 : 0;
        benchmark::DoNotOptimize(trail);
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(encounter);
        benchmark::DoNotOptimize(diary);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(geometryPerRefresh)->Arg(625)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond)->Complexity();

BENCHMARK_MAIN();
