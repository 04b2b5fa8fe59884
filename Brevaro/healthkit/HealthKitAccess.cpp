/*
 * Governs the app's access to the health store: it publishes the access state, opens the
 * permission request with a watchdog and applies the answer. It also keeps the read-catalogue
 * version per user in the settings, tracks a locked device and decides whether a sync run
 * continues. Shared flags live in HealthKitState, and work on the sync goes through
 * HealthKitSyncControl. Each request raises a trigger token, and only the callback and watchdog
 * that carry the current token may act, so a superseded answer is dropped. The full-backfill
 * choice is made when the request opens and is consumed when the answer is applied.
 */
#include "healthkit/HealthKitAccess.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitState.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "healthkit/SyncCursors.h"
#include "healthkit/WriterError.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QCoreApplication>
#include <QPointer>

namespace brevaro {

namespace {

// This is shown when the watchdog gives up on a request that is still open.
const QString watchdogText = QStringLiteral("HealthKit-Freigabe noch offen · nach der Rückkehr wird automatisch erneut geprüft");

} // namespace

QString healthKitReadCatalogKey(const QString &userID)
{
    // The key carries the user ID, so each user's catalogue version is stored separately.
    return QStringLiteral("brevaro.healthkit-read-catalog-version.") + userID;
}

bool isHealthKitReadCatalogCurrent(const TorvaneStore &store)
{
    const auto userID = store.currentUserID();
    if (!userID)
        return false;
    // For integers, "> version - 1" equals ">= version"; a missing value reads as 0. For example,
    // with version 3, a stored 3 is current, while a stored 2 or none is not.
    return store.settings().value(healthKitReadCatalogKey(*userID), 0).toInt() > healthKitReadCatalogVersion - 1;
}

HealthKitAccess::HealthKitAccess(TorvaneStore &store, HealthKitState &state, HealthKitWriter &writer,
                                 const HealthKitSyncMaster &syncMaster, HealthKitSyncControl &sync, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_state(state)
    , m_writer(writer)
    , m_syncMaster(syncMaster)
    , m_sync(sync)
{
}

QCoro::Task<void> HealthKitAccess::refreshHealthKitAccess()
{
    // The object may be gone after the co_await, so self is checked before anything else is
    // touched.
    QPointer<HealthKitAccess> self(this);
    // The platform's access is published before the await, so screens see it at once.
    m_state.setHealthKitAccess(m_writer.accessState());
    const HealthKitAuthorizationRequestState state = co_await m_writer.authorizationRequestState();
    if (!self)
        co_return;
    m_state.setHealthKitAuthorizationRequestState(state);
    // When a request is still needed, neither the catalogue nor background delivery is touched
    // until the user answers.
    if (state != HealthKitAuthorizationRequestState::unnecessary)
        co_return;
    // This is skipped while a request is open, because applying that answer updates the catalogue
    // itself; false means that changed streams are reset rather than fully resynced.
    if (!isHealthKitReadCatalogCurrent(m_store) && !m_state.isHealthKitAuthorizationInProgress())
        updateHealthKitReadCatalog(false);
    m_writer.enableBackgroundDelivery();
}

void HealthKitAccess::requestHealthKitAuthorization()
{
    if (m_store.isDemoSession()) {
        m_store.handleError(std::make_exception_ptr(TorvaneAppError(TorvaneAppError::Kind::demoReadOnly)));
        return;
    }
    if (!m_syncMaster.isHealthKitMasterDevice()) {
        m_store.setStatus(QStringLiteral("HealthKit-Freigabe und Sync erfolgen auf dem ausgewählten Master-Gerät"));
        return;
    }
    auto store = m_writer.store();
    if (!store->isHealthDataAvailable()) {
        m_store.handleError(std::make_exception_ptr(WriterError::unavailable()));
        return;
    }
    // A second request while one is open does nothing, which keeps a single token and watchdog per
    // request.
    if (m_state.isHealthKitAuthorizationInProgress())
        return;
    m_store.setErrorMessage(std::nullopt);
    m_store.setStatus(QStringLiteral("HealthKit-Freigabe wird geöffnet …"));
    m_state.setIsHealthKitAuthorizationInProgress(true);
    // A full backfill is chosen only when the catalogue is already current and the permission is
    // still unanswered. With a stale catalogue, updateHealthKitReadCatalog resets the streams
    // instead.
    m_needsFullBackfill = isHealthKitReadCatalogCurrent(m_store)
        && (m_state.healthKitAuthorizationRequestState() == HealthKitAuthorizationRequestState::shouldRequest
            || m_state.healthKitAccess() == HealthKitAccessState::notDetermined);
    // The raised token tells this request's callback and watchdog apart from those of earlier
    // requests.
    const int token = m_state.healthKitAuthorizationTrigger() + 1;
    m_state.setHealthKitAuthorizationTrigger(token);
    QPointer<HealthKitAccess> self(this);
    m_watchdog.start([self, token](std::stop_token stop) { return runWatchdog(self, token, stop); });
    // The answer may come on any thread; it is applied on the main thread, unless superseded.
    store->requestAuthorization(healthKitShareTypes(store->types()), healthKitReadTypes(store->types()),
                                [self, token](bool success, std::optional<HealthStoreError> error) {
                                    // The answer is queued onto the main thread through the
                                    // application object.
                                    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, token, success, error] {
                                        // An answer is dropped if the object is gone or a newer
                                        // request has raised the token.
                                        if (self && self->m_state.healthKitAuthorizationTrigger() == token)
                                            self->applyHealthKitAuthorizationResult(success, error);
                                    }, Qt::QueuedConnection);
                                });
}

QCoro::Task<void> HealthKitAccess::runWatchdog(QPointer<HealthKitAccess> self, int token, std::stop_token stop)
{
    if (!self)
        co_return;
    Clock &clock = self->m_store.clock();
    // This waits 90 seconds on the store's clock; the stop token lets cancel end the wait early.
    co_await clock.sleepFor(std::chrono::seconds(90), stop);
    if (stop.stop_requested() || !self)
        co_return;
    HealthKitState &state = self->m_state;
    // The watchdog acts only if this same request is still open, so it never closes a newer
    // request.
    if (state.isHealthKitAuthorizationInProgress() && state.healthKitAuthorizationTrigger() == token) {
        // Clearing the flag lets the user ask again; the status text says that the check repeats
        // on return.
        state.setIsHealthKitAuthorizationInProgress(false);
        self->m_store.setStatus(watchdogText);
    }
}

void HealthKitAccess::applyHealthKitAuthorizationResult(bool success, const std::optional<HealthStoreError> &error)
{
    // The watchdog is cancelled first, so its status text cannot follow the real answer.
    m_watchdog.cancel();
    m_state.setIsHealthKitAuthorizationInProgress(false);
    m_state.setHealthKitAccess(m_writer.accessState());
    // On a platform error, the backfill choice is dropped and the catalogue is left as it was.
    if (error) {
        m_needsFullBackfill = false;
        m_store.handleError(std::make_exception_ptr(
            WriterError::authorizationFailed(error->errorDomain(), error->code(), error->message())));
        return;
    }
    if (!success) {
        m_needsFullBackfill = false;
        m_store.setStatus(QStringLiteral("HealthKit-Freigabe wurde nicht abgeschlossen"));
        return;
    }
    // The flag is copied and then cleared, so it cannot carry over to a later request.
    const bool backfill = m_needsFullBackfill;
    m_needsFullBackfill = false;
    // The catalogue is stored for any answered request, even when write access ends up denied.
    updateHealthKitReadCatalog(backfill);
    m_state.setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
    m_writer.enableBackgroundDelivery();
    // An answer that still leaves the access at checking or notDetermined is reported as not
    // authorized.
    switch (m_state.healthKitAccess()) {
    case HealthKitAccessState::unavailable:
        m_store.handleError(std::make_exception_ptr(WriterError::unavailable()));
        break;
    case HealthKitAccessState::authorized:
        m_store.setStatus(QStringLiteral("HealthKit-Schreibzugriff freigegeben · Synchronisierung startet"));
        break;
    case HealthKitAccessState::partiallyAuthorized:
        m_store.setStatus(QStringLiteral("HealthKit teilweise freigegeben · lesbare Daten werden synchronisiert"));
        break;
    case HealthKitAccessState::denied:
        m_store.setStatus(QStringLiteral("HealthKit-Schreibzugriff abgelehnt · lesbare Daten werden trotzdem synchronisiert"));
        break;
    case HealthKitAccessState::checking:
    case HealthKitAccessState::notDetermined:
        m_store.handleError(std::make_exception_ptr(WriterError::notAuthorized()));
        break;
    }
    // This is reached only after a successful answer, whatever access state the switch reported.
    m_sync.startPendingFullResyncIfNeeded();
}

void HealthKitAccess::updateHealthKitReadCatalog(bool requestFullResync)
{
    const auto userID = m_store.currentUserID();
    if (!userID)
        return;
    const QString key = healthKitReadCatalogKey(*userID);
    // The old value is read before it is overwritten, so the comparison below sees the previous
    // version.
    const int stored = m_store.settings().value(key, 0).toInt();
    m_store.settings().setValue(key, healthKitReadCatalogVersion);
    // A full resync takes precedence over a stream reset. Otherwise, streams are reset only when
    // the stored version was below the current one, which includes 0 when nothing was stored.
    if (requestFullResync)
        m_sync.requestHealthKitFullResync();
    else if (stored <= healthKitReadCatalogVersion - 1)
        m_sync.resetHealthKitStreamsIfCatalogChanged();
}

std::optional<QString> HealthKitAccess::healthKitProgressText() const
{
    // The unlock wait is reported first, even on a device that is not the master.
    if (m_state.healthKitWaitingForUnlock())
        return QStringLiteral("Lesen aus Apple Health wartet auf das Entsperren. Andere Aktualisierungen laufen weiter.");
    // The import is the master's work: another device has no progress of its own to count.
    if (m_state.healthKitDevicesLoaded() && !m_syncMaster.isHealthKitMasterDevice())
        return std::nullopt;
    const auto userID = m_store.currentUserID();
    if (!userID || !m_sync.isFullResyncPending())
        return std::nullopt;
    const auto &streams = healthKitSyncStreamIDs();
    const HealthKitSyncSettings settings(m_store.settings(), *userID);
    // For example, 12 streams with 5 still incomplete give "7 von 12".
    const auto complete = streams.size() - settings.incomplete(streams).size();
    return QStringLiteral("Erstimport: ") + QString::number(complete) + QStringLiteral(" von ")
        + QString::number(streams.size()) + QStringLiteral(" Datenströmen historisch vollständig");
}

bool HealthKitAccess::isProtectedHealthDataAvailable()
{
    // This only ever clears the waiting flag; it is set solely by handleProtectedHealthDataError.
    if (m_writer.store()->isProtectedDataAvailable())
        m_state.setHealthKitWaitingForUnlock(false);
    return !m_state.healthKitWaitingForUnlock();
}

bool HealthKitAccess::isDeviceUnlocked() const
{
    return m_writer.store()->isProtectedDataAvailable();
}

bool HealthKitAccess::handleProtectedHealthDataError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HealthStoreError &failure) {
        // Only the health store's own domain with the databaseInaccessible code counts as a locked
        // device. Any other error returns false, so the caller handles it.
        if (failure.errorDomain() != QLatin1String(HealthStoreError::domain)
            || failure.code() != HealthStoreError::databaseInaccessible)
            return false;
    } catch (...) {
        return false;
    }
    // Reads wait until the waiting flag is cleared by isProtectedHealthDataAvailable, so a
    // continuation would only fail and is cancelled.
    m_state.setHealthKitWaitingForUnlock(true);
    m_sync.cancelHealthKitContinuation();
    return true;
}

void HealthKitAccess::openHealthKitSettings()
{
    m_state.healthKitSettingsReviewPending = true;
    // The pending review is also saved per user when a key exists, so it survives a restart.
    if (const auto key = m_sync.settingsReviewKey())
        m_store.settings().setValue(*key, true);
    m_store.setStatus(QStringLiteral("HealthKit-Zugriff wird in den iOS-Einstellungen geprüft"));
    // The access page with every type and its current answer. However it closes, the user is back
    // from the settings then, and the foreground refresh reads what they chose there.
    const auto store = m_writer.store();
    QPointer<HealthKitAccess> self(this);
    // The callback ignores the result, because any close of the page counts as coming back.
    store->reviewAuthorization(healthKitShareTypes(store->types()), healthKitReadTypes(store->types()),
                               [self](bool, std::optional<HealthStoreError>) {
                                   QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
                                       if (self)
                                           self->m_sync.returnedFromSettings();
                                   }, Qt::QueuedConnection);
                               });
}

void HealthKitAccess::scheduleHealthKitContinuationIfNeeded(const QUuid &generation, bool moreHistory)
{
    // A run from an earlier session changes nothing, not even the running flag.
    if (m_store.sessionGeneration() != generation)
        return;
    // The running flag is cleared before the remaining checks, so it is off whatever is decided
    // below.
    m_state.setHealthKitSyncRunning(false);
    if (m_state.healthKitContinuationSuppressed || m_state.healthKitWaitingForUnlock())
        return;
    // Nobody is in front: the continuation waits for what every automatic start waits for (the
    // master may have moved, or the access be asked for, while the run went).
    if (syncRefusal(m_syncMaster.syncConditions(SyncStart::automatic)) != SyncRefusal::none)
        return;
    // The sync continues only when there is more history or a full resync is still pending.
    if (!moreHistory && !m_sync.isFullResyncPending())
        return;
    m_sync.scheduleHistoryBackgroundWork();
    m_sync.startHealthKitContinuation();
}

void HealthKitAccess::reset()
{
    // The state's flags go back with the state; what is left is the open request's part.
    m_watchdog.cancel();
    // The backfill choice belongs to the request that was just closed.
    m_needsFullBackfill = false;
}

} // namespace brevaro
