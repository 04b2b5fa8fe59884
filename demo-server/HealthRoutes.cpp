/*
 * Registers the routes behind the dashboards and settings, all behind session access and all
 * working on one DemoBackend captured by reference, so the backend must outlive the router. Reads
 * take their time windows in the request's zone and answer either encoded records or JSON
 * assembled from stored measurement texts. The two PUT routes check the id in the path against the
 * dataset's known routes or consents, then write into backend.state() and call changed().
 */
#include "demo-server/DemoBackend.h"
#include "demo-server/HealthViews.h"
#include "demo-server/QueryItems.h"

#include "model/ConnectorRecords.h"
#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"

#include <algorithm>
#include <limits>

// The reads behind the dashboards: summary, catalogue, measurements, daily totals, nights,
// workouts, data routes and consents.
namespace brevaro::demo {

namespace {

// The dataset's routes in their own order, each replaced by the user's stored version for the same
// metric. A stored entry for a metric the dataset does not list never appears.
std::vector<DataRoute> routes(const DemoBackend &backend)
{
    std::vector<DataRoute> list = backend.dataset().routes;
    for (DataRoute &route : list) {
        if (const auto stored = backend.state().routes.find(route.metric); stored != backend.state().routes.end())
            route = stored->second;
    }
    return list;
}

void addMeasurementRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/summary"), Access::session, [&backend](const Call &) {
        const DemoMeasurements &measurements = backend.measurements();
        // The counts and newest values come from the measurements; the pending export count and
        // last ingest time are filled in from the backend afterwards.
        HealthSummary summary = healthSummary(measurements.count(), measurements.latestPerMetric());
        summary.pendingExports = qint64(backend.pendingQueue().size());
        summary.lastIngestAt = backend.state().lastIngestAt;
        return HttpReply::record(summary);
    });
    router.add("GET", QStringLiteral("api/v1/definitions"), Access::session,
               [&backend](const Call &) { return HttpReply::record(backend.dataset().definitions); });

    router.add("GET", QStringLiteral("api/v1/measurements"), Access::session, [&backend](const Call &call) {
        const HttpRequest &request = call.request;
        // Defaults to 1000, bounded by 1 and 5000.
        const auto limit = std::size_t(intItem(request, QStringLiteral("limit"), 1000, 1, 5000));
        const std::optional<QString> metric = request.queryValue(QStringLiteral("metric"));
        const TimeWindow window = windowOf(request, backend.zoneOf(request));
        // Newest first, as many as asked for; with "carry_forward" the metric's newest value before
        // the window comes last, when there is room, so a chart can start from it.
        std::vector<QByteArray> found = backend.measurements().newest(
            metric, request.queryValue(QStringLiteral("source")), window, limit);
        // The carry-forward value needs both a metric and a window start, and the size check keeps
        // the answer within limit.
        if (found.size() < limit && metric && window.from && flagItem(request, QStringLiteral("carry_forward"))) {
            if (const auto before = backend.measurements().latestBefore(*metric, *window.from))
                found.push_back(backend.measurements().measurementText(*before));
        }
        return HttpReply::json(jsonArray(found));
    });

    router.add("GET", QStringLiteral("api/v1/measurements/series"), Access::session, [&backend](const Call &call) {
        const HttpRequest &request = call.request;
        const std::optional<QString> metric = request.queryValue(QStringLiteral("metric"));
        // A missing or empty metric is refused with 400 before any reading is loaded.
        if (!metric || metric->isEmpty())
            return HttpReply::error(400, QStringLiteral("Die Messgröße fehlt."));
        // The point budget, 800 by default; more readings than this are averaged into time slices
        // by measurementSeries.
        const int points = intItem(request, QStringLiteral("points"), 800, 1, 5000);
        const TimeWindow window = windowOf(request, backend.zoneOf(request));
        const DemoMeasurements &measurements = backend.measurements();
        std::vector<Reading> values = measurements.readings(*metric, window);
        // Here the earlier value goes in front, unlike the list route, because measurementSeries
        // takes its values in time order, oldest first, and uses the first as the series start.
        if (window.from && flagItem(request, QStringLiteral("carry_forward"))) {
            if (auto before = measurements.latestBefore(*metric, *window.from))
                values.insert(values.begin(), std::move(*before));
        }
        return HttpReply::record(
            measurementSeries(values, points, [&](const Reading &reading) { return measurements.measurement(reading); }));
    });

    // Cut in the request's zone, which the answer names; every day of the window counts whole.
    router.add("GET", QStringLiteral("api/v1/dashboard/daily"), Access::session, [&backend](const Call &call) {
        const QTimeZone zone = backend.zoneOf(call.request);
        // wholeDays moves the window's edges out to day boundaries in `zone`, so the first and
        // last day are not counted in part.
        const TimeWindow window = wholeDays(windowOf(call.request, zone), zone);
        DailyTotals totals;
        totals.timezone = QString::fromUtf8(zone.id());
        totals.points = dailyNutritionEnergy(backend.nutritionEntries(), zone, window);
        // Nutrition energy comes first; each summed metric then appends its own days.
        for (const QString &metric : summedMetrics()) {
            const std::vector<Reading> values = backend.measurements().readings(metric, window);
            const std::vector<DailyTotalPoint> days = dailyTotals(metric, values, zone);
            totals.points.insert(totals.points.end(), days.begin(), days.end());
        }
        // The final order is by date, then metric name, so each day's metrics sit together.
        std::sort(totals.points.begin(), totals.points.end(), [](const DailyTotalPoint &a, const DailyTotalPoint &b) {
            return std::tie(a.date, a.metric) < std::tie(b.date, b.metric);
        });
        return HttpReply::record(totals);
    });
    // The nights go out as written from the stages' stored texts.
    router.add("GET", QStringLiteral("api/v1/sleep/nights"), Access::session, [&backend](const Call &call) {
        const QTimeZone zone = backend.zoneOf(call.request);
        // The window is used as given; sleepNightsText keeps each stage that overlaps it.
        const TimeWindow window = windowOf(call.request, zone);
        return HttpReply::json(sleepNightsText(backend.measurements().overlapping(QStringLiteral("sleep_stage"), window),
                                               zone, window));
    });
}

void addWorkoutRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/workouts"), Access::session, [&backend](const Call &call) {
        // Defaults to 500 and is capped there; an offset past the end gives an empty page.
        const int limit = intItem(call.request, QStringLiteral("limit"), 500, 1, 500);
        const int offset = intItem(call.request, QStringLiteral("offset"), 0, 0, std::numeric_limits<int>::max());
        std::vector<Workout> all = backend.workouts();
        std::vector<Workout> page;
        for (std::size_t i = std::size_t(offset); i < all.size() && page.size() < std::size_t(limit); ++i) {
            // `all` is a local vector, so its elements can be moved into the page without touching
            // the backend.
            page.push_back(std::move(all[i]));
            // Lists leave the track out; the single read carries it.
            page.back().track.reset();
        }
        return HttpReply::record(page);
    });
    router.add("GET", QStringLiteral("api/v1/workouts/{}"), Access::session, [&backend](const Call &call) {
        // ids[0] is the path segment matched by {}; an unknown id answers 404.
        if (const std::optional<Workout> workout = backend.workout(call.ids[0]))
            return HttpReply::record(*workout);
        return HttpReply::error(404, QStringLiteral("Dieses Training gibt es nicht."));
    });
}

void addSettingsRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/routes"), Access::session,
               [&backend](const Call &) { return HttpReply::record(routes(backend)); });
    router.add("PUT", QStringLiteral("api/v1/routes/{}"), Access::session, [&backend](const Call &call) {
        // The body is decoded before the id is checked; checks then run in order: unknown metric
        // is 404, a body metric differing from the path is 400.
        const auto route = decodeBody<DataRoute>(call.request);
        const auto known = std::find_if(backend.dataset().routes.begin(), backend.dataset().routes.end(),
                                        [&](const DataRoute &entry) { return entry.metric == call.ids[0]; });
        if (known == backend.dataset().routes.end())
            return HttpReply::error(404, QStringLiteral("Diese Messgröße gibt es nicht."));
        if (route.metric != call.ids[0])
            return HttpReply::error(400, QStringLiteral("Die Messgröße im Inhalt passt nicht zur Adresse."));
        // Stored under the metric, so later reads through routes() return it in place of the
        // dataset's entry.
        backend.state().routes[route.metric] = route;
        backend.changed();
        return HttpReply::record(route);
    });

    router.add("GET", QStringLiteral("api/v1/consents"), Access::session,
               [&backend](const Call &) { return HttpReply::record(backend.consents()); });
    router.add("PUT", QStringLiteral("api/v1/consents/{}"), Access::session, [&backend](const Call &call) {
        const auto decision = decodeBody<ConsentDecision>(call.request);
        // Only the two known decisions pass; anything else is 400 before the consent kind is
        // looked up.
        if (decision != ConsentDecision::accepted() && decision != ConsentDecision::declined())
            return HttpReply::error(400, QStringLiteral("Eine Einwilligung ist \"accepted\" oder \"declined\"."));
        const auto &known = backend.dataset().consents;
        if (std::none_of(known.begin(), known.end(), [&](const ConsentStatus &c) { return c.kind == call.ids[0]; }))
            return HttpReply::error(404, QStringLiteral("Diese Einwilligung gibt es nicht."));
        // Replaces any earlier decision for this kind and stamps it with the backend's current
        // time.
        backend.state().consents[call.ids[0]] = {decision.decision, backend.now()};
        backend.changed();
        return HttpReply::noContent();
    });
}

} // namespace

// Adds every route of this file; the router holds references to backend from here on.
void addHealthRoutes(Router &router, DemoBackend &backend)
{
    addMeasurementRoutes(router, backend);
    addWorkoutRoutes(router, backend);
    addSettingsRoutes(router, backend);
}

} // namespace brevaro::demo
