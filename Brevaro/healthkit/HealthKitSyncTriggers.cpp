#include "healthkit/HealthKitSyncTriggers.h"

#include "async/Clock.h"
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitSleepImport.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/SyncCursors.h"
#include "store/FeatureHooks.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

namespace {

const QString catalogChangedStreams[] = {
    QStringLiteral("quantity:HKQuantityTypeIdentifierSwimmingStrokeCount"),
    QStringLiteral("quantity:HKQuantityTypeIdentifierUnderwaterDepth"),
    QStringLiteral("quantity:HKQuantityTypeIdentifierWaterTemperature"),
    QStringLiteral("workouts:v1"),
};

const QString defaultResyncToken = QStringLiteral("legacy-needs-resync");

} // namespace

HealthKitSyncTriggers::HealthKitSyncTriggers(TorvaneStore &store, HealthKitSyncEngine &engine,
                                             HealthKitSyncMaster &syncMaster, HealthKitAccess &access,
                                             HealthKitSleepImport &sleepImport, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_engine(engine)
    , m_syncMaster(syncMaster)
    , m_access(access)
    , m_sleepImport(sleepImport)
{
}

HealthKitSyncTriggers::~HealthKitSyncTriggers()
{
    // Change notices waiting for the observed run are let go.
    if (m_observedDone)
        m_observedDone->set();
}

void HealthKitSyncTriggers::startDetached(std::function<QCoro::Task<void>(std::stop_token)> work)
{
    auto *handle = new TaskHandle(this);
    connect(handle, &TaskHandle::finished, handle, &QObject::deleteLater);
    handle->start(std::move(work));
}

void HealthKitSyncTriggers::scheduleHistoryBackgroundWork()
{
    Q_EMIT m_store.healthKitHistoryWorkRequested();
}

QCoro::Task<void> HealthKitSyncTriggers::runHealthKitSync()
{
    if (m_store.healthKitSyncRunning())
        co_return;
    if (!m_syncMaster.isHealthKitMasterDevice()) {
        m_store.setStatus(QString::fromUtf8(notMasterStatus));
        co_return;
    }
    // No suspension from the test above to here: two callers never both start a run.
    const QUuid generation = m_store.sessionGeneration();
    m_continuation.cancel();
    bool moreHistory = false;
    m_store.setHealthKitSyncRunning(true);
    QPointer<HealthKitSyncTriggers> self(this);
    std::exception_ptr failure;
    try {
        co_await m_engine.performHealthKitSync(generation, moreHistory, m_runStop.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && m_store.sessionGeneration() == generation) {
        // Never shown: a lasting failure shows as history that does not advance.
        if (!m_access.handleProtectedHealthDataError(failure) && !isCancellation(failure))
            scheduleHistoryBackgroundWork();
    }
    m_access.scheduleHealthKitContinuationIfNeeded(generation, moreHistory);
}

QCoro::Task<void> HealthKitSyncTriggers::startInteractiveSync()
{
    if (m_store.healthKitSyncRunning())
        co_return;
    showHealthSyncStarted();
    m_engine.recentPriorityCompleted = false;
    co_await runHealthKitSync();
}

void HealthKitSyncTriggers::showHealthSyncStarted()
{
    const QString text = QString::fromUtf8(startedNotice);
    m_store.setHealthSyncNotice(text);
    QPointer<TorvaneStore> store(&m_store);
    m_statusReset.start([store, text](std::stop_token stop) -> QCoro::Task<void> {
        Clock &clock = store->clock();
        co_await clock.sleepFor(std::chrono::milliseconds(1500), stop);
        if (store && !stop.stop_requested() && store->healthSyncNotice() == text)
            store->setHealthSyncNotice(QString());
    });
}

void HealthKitSyncTriggers::startHealthKitContinuation()
{
    if (!m_syncMaster.isHealthKitMasterDevice() || !m_store.user() || m_store.isDemoSession()
        || m_store.healthKitWaitingForUnlock())
        return;
    QPointer<HealthKitSyncTriggers> self(this);
    m_continuation.start([self](std::stop_token stop) -> QCoro::Task<void> {
        Clock &clock = self->m_store.clock();
        co_await clock.sleepFor(std::chrono::seconds(1), stop);
        if (!self || stop.stop_requested())
            co_return;
        // The run goes on outside this handle, which is free for the next continuation.
        self->startDetached([self](std::stop_token) -> QCoro::Task<void> {
            if (self)
                co_await self->runHealthKitSync();
        });
    });
}

void HealthKitSyncTriggers::cancelHealthKitContinuation()
{
    m_continuation.cancel();
}

QCoro::Task<bool> HealthKitSyncTriggers::restoreSession()
{
    bool restored = m_store.user().has_value();
    if (SessionHooks *session = m_store.sessionHooks()) {
        const bool usable = co_await session->restoreSessionForBackground();
        restored = usable;
    }
    co_return restored;
}

QCoro::Task<void> HealthKitSyncTriggers::runObservedHealthKitSync()
{
    std::shared_ptr<OneShotEvent> done = m_observedDone;
    if (!done) {
        done = std::make_shared<OneShotEvent>();
        m_observedDone = done;
        QPointer<HealthKitSyncTriggers> self(this);
        startDetached([self, done](std::stop_token) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->observedRun();
            } catch (...) {
                // A change notice never fails; the next one tries again.
            }
            if (self && self->m_observedDone == done)
                self->m_observedDone.reset();
            done->set();
        });
    }
    co_await *done;
}

QCoro::Task<void> HealthKitSyncTriggers::observedRun()
{
    QPointer<HealthKitSyncTriggers> self(this);
    const bool restored = co_await restoreSession();
    if (!self || !restored || m_store.isDemoSession())
        co_return;
    co_await m_access.refreshHealthKitAccess();
    if (!self || m_syncMaster.needsHealthKitAuthorizationRequest()
        || m_store.healthKitAccess() == HealthKitAccessState::unavailable || m_store.isHealthKitAuthorizationInProgress())
        co_return;
    co_await m_syncMaster.loadHealthKitDevices();
    if (!self || !m_syncMaster.isHealthKitMasterDevice())
        co_return;
    if (m_store.healthKitSyncRunning()) {
        // The running run (or a later one) picks the change up.
        scheduleHistoryBackgroundWork();
        co_return;
    }
    m_engine.recentPriorityCompleted = false;
    co_await runHealthKitSync();
}

QCoro::Task<bool> HealthKitSyncTriggers::backgroundHistoryRefresh(std::stop_token stop)
{
    QPointer<HealthKitSyncTriggers> self(this);
    const bool restored = co_await restoreSession();
    if (!self || !restored || m_store.isDemoSession())
        co_return false;
    if (!isFullResyncPending())
        co_return true;
    co_await m_access.refreshHealthKitAccess();
    if (!self)
        co_return false;
    if (m_syncMaster.needsHealthKitAuthorizationRequest() || m_store.healthKitAccess() == HealthKitAccessState::unavailable)
        co_return true;
    co_await m_syncMaster.loadHealthKitDevices();
    if (!self)
        co_return false;
    if (!m_syncMaster.isHealthKitMasterDevice())
        co_return true;
    co_await m_store.performBackgroundRefresh(std::move(stop));
    if (!self)
        co_return false;
    co_return !isFullResyncPending();
}

QCoro::Task<void> HealthKitSyncTriggers::resumeHealthSyncAfterUnlock()
{
    // The platform's own report: the store's check would already clear the flag of a demo session.
    const HealthKitHooks *platform = m_store.healthKitHooks();
    if (!m_store.healthKitWaitingForUnlock() || !platform || !platform->isProtectedDataAvailable())
        co_return;
    if (!m_store.user() || m_store.isDemoSession())
        co_return;
    m_store.setHealthKitWaitingForUnlock(false);
    const QUuid generation = m_store.sessionGeneration();
    QPointer<HealthKitSyncTriggers> self(this);
    co_await m_syncMaster.loadHealthKitDevices();
    if (!self || m_store.sessionGeneration() != generation || !m_syncMaster.isHealthKitMasterDevice())
        co_return;
    co_await m_sleepImport.syncSleep(false);
    if (!self || m_store.sessionGeneration() != generation)
        co_return;
    co_await startInteractiveSync();
}

void HealthKitSyncTriggers::startResumeAfterUnlock()
{
    QPointer<HealthKitSyncTriggers> self(this);
    startDetached([self](std::stop_token) -> QCoro::Task<void> {
        if (self)
            co_await self->resumeHealthSyncAfterUnlock();
    });
}

void HealthKitSyncTriggers::startSleepThenHealthSync(const QUuid &generation)
{
    QPointer<HealthKitSyncTriggers> self(this);
    startDetached([self, generation](std::stop_token) -> QCoro::Task<void> {
        if (!self || self->m_store.sessionGeneration() != generation)
            co_return;
        co_await self->m_sleepImport.syncSleep(false);
        if (!self || self->m_store.sessionGeneration() != generation)
            co_return;
        co_await self->startInteractiveSync();
    });
}

void HealthKitSyncTriggers::startPendingFullResync()
{
    QPointer<HealthKitSyncTriggers> self(this);
    startDetached([self](std::stop_token) -> QCoro::Task<void> {
        if (self)
            co_await self->startPendingFullResyncIfNeeded();
    });
}

void HealthKitSyncTriggers::startDelayedRefresh(const QUuid &generation)
{
    QPointer<HealthKitSyncTriggers> self(this);
    startDetached([self, generation](std::stop_token stop) -> QCoro::Task<void> {
        Clock &clock = self->m_store.clock();
        co_await clock.sleepFor(std::chrono::seconds(8), stop);
        if (!self || stop.stop_requested() || !self->m_store.user() || self->m_store.sessionGeneration() != generation)
            co_return;
        co_await self->m_store.refreshDataIfIdle();
    });
}

bool HealthKitSyncTriggers::isFullResyncPending() const
{
    const std::optional<QString> userID = m_store.currentUserID();
    return userID && HealthKitSyncSettings(m_store.settings(), *userID).fullResyncPending();
}

void HealthKitSyncTriggers::requestHealthKitFullResync()
{
    const std::optional<QString> userID = m_store.currentUserID();
    if (!userID)
        return;
    HealthKitSyncSettings settings(m_store.settings(), *userID);
    settings.removeStreamState();
    settings.removeRecentState();
    m_store.settings().remove(HealthKitSyncSettings::legacyLastImportKey(*userID));
    settings.setFullResyncPending(true);
    m_store.setHealthKitFullResyncRequired(true);
    scheduleHistoryBackgroundWork();
}

void HealthKitSyncTriggers::resetHealthKitSyncState(const std::optional<QString> &resyncToken)
{
    const std::optional<QString> userID = m_store.currentUserID();
    if (!userID)
        return;
    const QString token = resyncToken.value_or(defaultResyncToken);
    QSettings &stored = m_store.settings();
    const QString handledKey = HealthKitSyncSettings::handledResyncKey(*userID);
    const QVariant handled = stored.value(handledKey);
    const bool wipe = !token.isEmpty() && !(handled.isValid() && handled.toString() == token);
    HealthKitSyncSettings settings(stored, *userID);
    if (wipe) {
        stored.remove(HealthKitSyncSettings::legacyLastImportKey(*userID));
        settings.removeRecentState();
        settings.removeStreamState();
        stored.setValue(handledKey, token);
    }
    settings.setFullResyncPending(true);
    m_store.setHealthKitFullResyncRequired(true);
}

void HealthKitSyncTriggers::resetHealthKitStreamsIfCatalogChanged()
{
    const std::optional<QString> userID = m_store.currentUserID();
    if (!userID)
        return;
    HealthKitSyncSettings settings(m_store.settings(), *userID);
    for (const QString &stream : catalogChangedStreams)
        settings.removeStream(stream);
    settings.setFullResyncPending(true);
    settings.removeRecentState();
    m_store.setHealthKitFullResyncRequired(true);
}

QCoro::Task<void> HealthKitSyncTriggers::startPendingFullResyncIfNeeded()
{
    if (!m_syncMaster.isHealthKitMasterDevice())
        co_return;
    if (!m_store.healthKitFullResyncRequired() && !isFullResyncPending())
        co_return;
    if (m_syncMaster.needsHealthKitAuthorizationRequest() || m_store.healthKitAccess() == HealthKitAccessState::unavailable
        || m_store.isDemoSession() || m_store.isBusy())
        co_return;
    m_store.setHealthKitFullResyncRequired(false);
    scheduleHistoryBackgroundWork();
    if (m_store.healthKitSyncRunning())
        co_return;
    co_await startInteractiveSync();
}

std::optional<QString> HealthKitSyncTriggers::settingsReviewKey() const
{
    const std::optional<QString> userID = m_store.currentUserID();
    if (!userID)
        return std::nullopt;
    return HealthKitSyncSettings::settingsReviewKey(*userID);
}

void HealthKitSyncTriggers::resetForSessionEnd()
{
    m_continuation.cancel();
    if (const auto done = std::exchange(m_observedDone, nullptr))
        done->set();
    // A run in flight stops at its next check and drops its results.
    m_runStop.request_stop();
    m_runStop = std::stop_source();
    m_engine.recentPriorityCompleted = false;
}

} // namespace brevaro
