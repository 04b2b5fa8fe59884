/*
 * Keeps the per-metric route cards in step with the store and sends switch changes to the server
 * one at a time. The constructor wires the store's signals. A route change compares each Apple
 * value against m_appleSeen and queues a save for any that differ. Definition and demo changes
 * rebuild the cards, and the store becoming idle calls flush. queueSave adds a metric once. flush
 * starts save for the first pending metric only while no save runs and the store is not busy, and
 * save calls flush again when done, so the queue drains in order.
 */
#include "dashboard/RoutingViewModel.h"

#include "store/TorvaneStore.h"

#include <QPointer>

#include <algorithm>

namespace brevaro {

RoutingViewModel::RoutingViewModel(TorvaneStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&store, &TorvaneStore::routesChanged, this, &RoutingViewModel::routesChanged);
    connect(&store, &TorvaneStore::definitionsChanged, this, &RoutingViewModel::rebuildCards);
    connect(&store, &TorvaneStore::isDemoSessionChanged, this, &RoutingViewModel::rebuildCards);
    connect(&store, &TorvaneStore::isBusyChanged, this, [this] {
        if (!m_store.isBusy())
            flush();
    });
    // Seeds the seen Apple values so that the first routesChanged only saves metrics whose value
    // differs from this snapshot.
    for (const DataRoute &route : store.routes())
        m_appleSeen.insert(route.metric, route.appleEnabled);
    rebuildCards();
}

void RoutingViewModel::rebuildCards()
{
    std::vector<dashboard::RouteCardRow> cards;
    const bool demo = m_store.isDemoSession();
    for (const DataRoute &route : m_store.routes()) {
        const auto definition = m_store.definition(route.metric);
        const bool withingsWritable = definition && definition->withingsWritable;
        cards.push_back({
            .metric = route.metric,
            .label = definition ? definition->label : route.metric,
            .category = definition ? definition->category : QStringLiteral("Messwert"),
            .appleEnabled = route.appleEnabled,
            .appleUsable = !demo && definition && definition->appleSupported,
            .withingsEnabled = route.withingsEnabled,
            .withingsUsable = withingsWritable,
            .appleNote = definition ? definition->appleNote.value_or(QString()) : QString(),
            .withingsNote = withingsWritable
                ? QString()
                : QStringLiteral("Die öffentliche Withings-API bietet keinen allgemeinen Write-Pfad."),
        });
    }
    m_cards.setRows(std::move(cards));
}

void RoutingViewModel::setAppleEnabled(const QString &metric, bool enabled)
{
    // Edits a copy of the route list and hands the whole list back. An unknown metric or an
    // unchanged value returns without touching the store.
    std::vector<DataRoute> routes = m_store.routes();
    const auto route = std::find_if(routes.begin(), routes.end(), [&](const DataRoute &r) { return r.metric == metric; });
    if (route == routes.end() || route->appleEnabled == enabled)
        return;
    route->appleEnabled = enabled;
    m_store.setRoutes(std::move(routes));
}

void RoutingViewModel::setWithingsEnabled(const QString &metric, bool enabled)
{
    std::vector<DataRoute> routes = m_store.routes();
    const auto route = std::find_if(routes.begin(), routes.end(), [&](const DataRoute &r) { return r.metric == metric; });
    if (route == routes.end() || route->withingsEnabled == enabled)
        return;
    route->withingsEnabled = enabled;
    m_store.setRoutes(std::move(routes));
    // A Withings switch saves as well: a switch that shows a value the server never heard of
    // would be lost with the next refresh.
    queueSave(metric);
}

void RoutingViewModel::routesChanged()
{
    for (const DataRoute &route : m_store.routes()) {
        const auto seen = m_appleSeen.constFind(route.metric);
        // A metric missing from m_appleSeen counts as unchanged: it is recorded but not saved.
        const bool changed = seen != m_appleSeen.constEnd() && *seen != route.appleEnabled;
        m_appleSeen.insert(route.metric, route.appleEnabled);
        if (changed)
            queueSave(route.metric);
    }
    rebuildCards();
}

void RoutingViewModel::queueSave(const QString &metric)
{
    // A metric already pending is not added twice. save reads the route's value from the store
    // when it runs, so one entry covers several toggles.
    if (!m_pending.contains(metric))
        m_pending << metric;
    Q_EMIT savingChanged();
    flush();
}

void RoutingViewModel::flush()
{
    // The runner refuses while another action runs; the save then waits for it to end.
    if (m_saving || m_pending.isEmpty() || m_store.isBusy())
        return;
    // The returned task is not kept; save itself resets m_saving and calls flush when it finishes.
    auto work = save(m_pending.takeFirst());
    Q_UNUSED(work);
}

QCoro::Task<void> RoutingViewModel::save(QString metric)
{
    QPointer<RoutingViewModel> self(this);
    TorvaneStore *store = &m_store;
    const auto route = std::find_if(store->routes().begin(), store->routes().end(),
                                    [&](const DataRoute &r) { return r.metric == metric; });
    if (route == store->routes().end())
        co_return;
    // Copied so the operation sends the route as it stood when the save began, even if the list
    // changes while the action runs.
    const DataRoute current = *route;
    // Set before the first suspension, so a flush from another path in the meantime does not start
    // a second save.
    m_saving = true;
    Q_EMIT savingChanged();
    TorvaneStore::Operation operation = [store, current]() { return store->updateDataRoute(current); };
    const QString label = QStringLiteral("Datenroute");
    const bool saved = co_await store->runAction(label, true, std::move(operation));
    Q_UNUSED(saved);
    // If the view model was deleted during the action, this returns without touching members.
    if (!self)
        co_return;
    m_saving = false;
    Q_EMIT savingChanged();
    flush();
}

} // namespace brevaro
