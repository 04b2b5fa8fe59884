/*
 * Runs the two nutrition writes through the store's action runner and holds the published
 * nutrition lists. Each write wraps its operation in a lambda that captures a QPointer, so a
 * feature destroyed before or during the run ends the operation with `CancelledError`. Saving
 * POSTs the entry, then reloads the entries and the daily totals concurrently and publishes each
 * one that arrives. A failed reload after a stored entry is reported through the store's error
 * handling, but it does not fail the operation. The constructor attaches the feature to the store
 * and clears its state on `sessionEnded`; the destructor detaches it.
 */
#include "nutrition/NutritionFeature.h"

#include "async/Errors.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QPointer>

#include <exception>
#include <stop_token>

namespace brevaro {

namespace {

// Called after each await, because the feature can be destroyed while the coroutine is suspended.
void ensureAlive(const QPointer<NutritionFeature> &self)
{
    if (!self)
        throw CancelledError();
}

// Awaits a reload whose result nobody wants any more, so that it ends before the save does.
QCoro::Task<void> settle(QCoro::Task<std::vector<NutritionSummary>> task)
{
    // Every exception is swallowed because only the reload's completion matters here.
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

NutritionFeature::NutritionFeature(TorvaneStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    m_store.attachNutrition(this);
    connect(&m_store, &TorvaneStore::sessionEnded, this, &NutritionFeature::resetNutrition);
}

NutritionFeature::~NutritionFeature()
{
    m_store.detachNutrition(this);
}

QCoro::Task<bool> NutritionFeature::logEntry(NutritionEntry entry)
{
    QPointer<NutritionFeature> self(this);
    // The lambda captures the entry by value and the feature only through `self`, so it stays
    // callable whenever the runner starts it.
    TorvaneStore::Operation operation = [self, entry]() -> QCoro::Task<void> {
        ensureAlive(self);
        return self->saveNutritionEntry(entry);
    };
    const QString label = QStringLiteral("Ernährungseintrag");
    const bool done = co_await m_store.runAction(label, true, std::move(operation));
    co_return done;
}

QCoro::Task<bool> NutritionFeature::recalculateTargets()
{
    QPointer<NutritionFeature> self(this);
    TorvaneStore::Operation operation = [self]() -> QCoro::Task<void> {
        ensureAlive(self);
        return self->recalculateNutritionTargets();
    };
    const QString label = QStringLiteral("Tagesziele");
    const bool done = co_await m_store.runAction(label, true, std::move(operation));
    co_return done;
}

QCoro::Task<void> NutritionFeature::saveNutritionEntry(NutritionEntry entry)
{
    QPointer<NutritionFeature> self(this);
    {
        const APIClient client = m_store.apiClient();
        co_await client.addNutritionEntry(entry);
    }
    ensureAlive(self);

    // Both reloads start before either is awaited.
    std::stop_source dailyStop;
    APIClient entriesClient = m_store.apiClient();
    APIClient dailyClient = m_store.apiClient();
    // Only the daily reload gets a stop token; it is the one cancelled when the entries reload
    // fails.
    dailyClient.stopToken = dailyStop.get_token();
    auto entriesReload = entriesClient.fetchNutrition(entriesLimit);
    auto dailyReload = dailyClient.fetchNutritionDaily(dailyDays);

    std::exception_ptr reloadError;
    std::vector<NutritionEntry> entries;
    bool entriesLoaded = false;
    try {
        entries = co_await entriesReload;
        entriesLoaded = true;
    } catch (...) {
        reloadError = std::current_exception();
    }
    // When the entries reload fails, the daily reload is stopped and awaited so that it ends
    // before this operation does. Its result and any error are discarded, and the entries error is
    // the one reported.
    if (!entriesLoaded) {
        dailyStop.request_stop();
        co_await settle(std::move(dailyReload));
    } else {
        // The entries are published before the daily totals are awaited, so a failed daily reload
        // still leaves the new entries visible.
        ensureAlive(self);
        setNutritionEntries(std::move(entries));
        try {
            std::vector<NutritionSummary> days = co_await dailyReload;
            ensureAlive(self);
            setNutritionDaily(std::move(days));
        } catch (...) {
            reloadError = std::current_exception();
        }
    }
    ensureAlive(self);
    if (!reloadError)
        co_return;
    // The entry is stored: the reload's failure is shown like any other error, and the status
    // says what did succeed. An ended session keeps the status its sign-out wrote.
    const QUuid generation = m_store.sessionGeneration();
    // If handling the error ends the session, the generation changes and the status set by the
    // sign-out is kept.
    m_store.handleError(reloadError);
    if (m_store.sessionGeneration() == generation)
        m_store.setStatus(savedStatus());
}

QCoro::Task<void> NutritionFeature::recalculateNutritionTargets()
{
    // The demo check throws before any request is made.
    if (m_store.isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
    QPointer<NutritionFeature> self(this);
    const APIClient client = m_store.apiClient();
    // The profile is copied before the await, so a change made during the request does not alter
    // what is sent.
    const UserProfile profile = m_store.profile();
    NutritionTargetUpdate update = co_await client.recalculateNutritionTargets(profile);
    ensureAlive(self);
    // The profile is published first, then the basis, and finally the success status.
    m_store.setProfile(std::move(update.profile));
    setNutritionTargetBasis(update.targets.basis);
    m_store.setStatus(recalculatedStatus());
}

void NutritionFeature::publishNutritionEntries(std::vector<NutritionEntry> entries)
{
    setNutritionEntries(std::move(entries));
}

void NutritionFeature::publishNutritionDaily(std::vector<NutritionSummary> days)
{
    setNutritionDaily(std::move(days));
}

void NutritionFeature::resetNutrition()
{
    // Connected to `sessionEnded`, so the next session starts with empty lists and an empty basis.
    setNutritionTargetBasis({});
    setNutritionEntries({});
    setNutritionDaily({});
}

} // namespace brevaro
