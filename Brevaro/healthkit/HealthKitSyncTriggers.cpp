#include "healthkit/HealthKitSyncTriggers.h"

#include "async/Clock.h"
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitSleepImport.h"
#include "healthkit/HealthKitState.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/SyncCursors.h"
#include "store/FeatureHooks.h"
#include "store/TorvaneStore.h"

#include <QPointer>
#include <QScopeGuard>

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

HealthKitSyncTriggers::HealthKitSyncTriggers(TorvaneStore &store, HealthKitState &state, HealthKitSyncEngine &engine,
                                             HealthKitSyncMaster &syncMaster, HealthKitAccess &access,
                                             HealthKitSleepImport &sleepImport, SessionHooks &session,
                                             CalendarHooks &calendar, SleepAudioHooks &sleepAudio, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_state(state)
    , m_engine(engine)
    , m_syncMaster(syncMaster)
    , m_access(access)
    , m_sleepImport(sleepImport)
    , m_session(session)
    , m_calendar(calendar)
    , m_sleepAudio(sleepAudio)
{
}

HealthKitSyncTriggers::~HealthKitSyncTriggers()
{
    // A run on the way reads the store and its clocks: it ends at its next await instead of
    // outliving them.
    m_runStop.request_stop();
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
    Q_EMIT historyWorkRequested();
}

SyncConditions HealthKitSyncTriggers::knownConditions(SyncStart start, Read read) const
{
    SyncConditions conditions = m_syncMaster.syncConditions(start);
    if (read == Read::session)
        conditions.access.reset();
    if (read != Read::everything)
        conditions.masterDevice.reset();
    return conditions;
}

SyncRefusal HealthKitSyncTriggers::refusalNow(SyncStart start, Read read) const
{
    return syncRefusal(knownConditions(start, read));
}

QCoro::Task<SyncRefusal> HealthKitSyncTriggers::checkSession(SyncStart start)
{
    QPointer<HealthKitSyncTriggers> self(this);
    const bool restored = co_await m_session.restoreSessionForBackground();
    if (!self)
        co_return SyncRefusal::noSession;
    SyncConditions conditions = knownConditions(start, Read::session);
    conditions.signedIn = restored;
    co_return syncRefusal(conditions);
}

QCoro::Task<SyncRefusal> HealthKitSyncTriggers::checkDevice(SyncStart start)
{
    QPointer<HealthKitSyncTriggers> self(this);
    co_await m_access.refreshHealthKitAccess();
    if (!self)
        co_return SyncRefusal::noSession;
    // The device list is only asked for when the access allows a sync.
    const SyncRefusal access = refusalNow(start, Read::access);
    if (access != SyncRefusal::none)
        co_return access;
    co_await m_syncMaster.loadHealthKitDevices();
    if (!self)
        co_return SyncRefusal::noSession;
    co_return refusalNow(start);
}

QCoro::Task<SyncRefusal> HealthKitSyncTriggers::checkSyncMayRun(SyncStart start)
{
    QPointer<HealthKitSyncTriggers> self(this);
    const SyncRefusal session = co_await checkSession(start);
    if (!self || session != SyncRefusal::none)
        co_return session;
    const SyncRefusal device = co_await checkDevice(start);
    co_return device;
}

QCoro::Task<void> HealthKitSyncTriggers::runHealthKitSync()
{
    if (m_state.healthKitSyncRunning())
        co_return;
    if (refusalNow(SyncStart::entry) != SyncRefusal::none) {
        m_store.setStatus(QString::fromUtf8(notMasterStatus));
        co_return;
    }
    // No suspension from the test above to here: two callers never both start a run.
    const QUuid generation = m_store.sessionGeneration();
    m_continuation.cancel();
    bool moreHistory = false;
    m_state.setHealthKitSyncRunning(true);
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
    if (m_store.sessionGeneration() != generation)
        co_return;
    // A failed run's retry is the background task's: what the store holds now (the run's own
    // writes among it, whose change notices come while it goes or after) starts no run.
    m_failedRunAnchor = failure ? m_engine.latestStoreAnchor() : std::nullopt;
    // Samples of other apps saved while this run went may come after what it read: one more run,
    // after a pause, reads the recent days again, however many notices came. Not after a failed
    // run, and not for the run's own writes.
    if (std::exchange(m_runAfterCurrent, false) && !failure && m_engine.hasUnreadSamplesOfOthers()) {
        m_engine.recentPriorityCompleted = false;
        startRunAfterPause();
    }
}

QCoro::Task<void> HealthKitSyncTriggers::startInteractiveSync()
{
    if (m_state.healthKitSyncRunning())
        co_return;
    showHealthSyncStarted();
    m_engine.recentPriorityCompleted = false;
    co_await runHealthKitSync();
}

void HealthKitSyncTriggers::showHealthSyncStarted()
{
    const QString text = QString::fromUtf8(startedNotice);
    m_state.setHealthSyncNotice(text);
    QPointer<TorvaneStore> store(&m_store);
    QPointer<HealthKitState> state(&m_state);
    m_statusReset.start([store, state, text](std::stop_token stop) -> QCoro::Task<void> {
        Clock &clock = store->clock();
        co_await clock.sleepFor(std::chrono::milliseconds(1500), stop);
        if (store && state && !stop.stop_requested() && state->healthSyncNotice() == text)
            state->setHealthSyncNotice(QString());
    });
}

void HealthKitSyncTriggers::startHealthKitContinuation()
{
    if (refusalNow(SyncStart::entry) != SyncRefusal::none || m_state.healthKitWaitingForUnlock())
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

QCoro::Task<void> HealthKitSyncTriggers::runObservedHealthKitSync()
{
    if (m_state.healthKitSyncRunning())
        m_runAfterCurrent = true;
    else if (m_observedDone)
        // Joins after the run it began in has ended: no run's end has judged this notice.
        m_observedOnlyDuringRuns = false;
    std::shared_ptr<OneShotEvent> done = m_observedDone ? m_observedDone : startObservedRun();
    co_await *done;
}

std::shared_ptr<OneShotEvent> HealthKitSyncTriggers::startObservedRun()
{
    auto done = std::make_shared<OneShotEvent>();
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
    return done;
}

QCoro::Task<void> HealthKitSyncTriggers::observedRun()
{
    QPointer<HealthKitSyncTriggers> self(this);
    m_observedOnlyDuringRuns = m_state.healthKitSyncRunning();
    const SyncRefusal refusal = co_await checkSyncMayRun(SyncStart::automatic);
    if (!self || refusal != SyncRefusal::none)
        co_return;
    if (m_state.healthKitSyncRunning()) {
        // The end of the running run decides whether one more follows it.
        m_runAfterCurrent = true;
        scheduleHistoryBackgroundWork();
        co_return;
    }
    // The run that went when the notices came has ended meanwhile, and has decided.
    if (m_observedOnlyDuringRuns)
        co_return;
    // The health store tells of the app's own writes too: nothing new of other apps, nothing to send.
    if (!m_engine.hasUnreadSamplesOfOthers(m_failedRunAnchor))
        co_return;
    m_engine.recentPriorityCompleted = false;
    co_await runHealthKitSync();
}

void HealthKitSyncTriggers::startRunAfterPause()
{
    QPointer<HealthKitSyncTriggers> self(this);
    m_runAfterPause.start([self](std::stop_token stop) -> QCoro::Task<void> {
        Clock &clock = self->m_store.clock();
        co_await clock.sleepFor(std::chrono::seconds(1), stop);
        // A notice meanwhile brought an observed run of its own: this one comes after it.
        for (std::shared_ptr<OneShotEvent> pending = self ? self->m_observedDone : nullptr; pending;
             pending = self->m_observedDone) {
            if (stop.stop_requested())
                co_return;
            co_await *pending;
            if (!self)
                co_return;
        }
        // A run started since reads the recent days (they were asked for), one that ended has read them.
        if (!self || stop.stop_requested() || self->m_state.healthKitSyncRunning() || self->m_engine.recentPriorityCompleted)
            co_return;
        self->startObservedRun();
    });
}

QCoro::Task<bool> HealthKitSyncTriggers::backgroundHistoryRefresh(std::stop_token stop)
{
    QPointer<HealthKitSyncTriggers> self(this);
    // Whether runs could finish the history; the refresh below decides whether one starts now.
    const SyncRefusal session = co_await checkSession(SyncStart::run);
    if (!self || session != SyncRefusal::none)
        co_return false;
    if (!isFullResyncPending())
        co_return true;
    const SyncRefusal device = co_await checkDevice(SyncStart::run);
    if (!self)
        co_return false;
    // Nothing can be read without the user, or it is another device's work.
    if (device != SyncRefusal::none)
        co_return true;
    co_await backgroundRefreshAfterCheck(std::move(stop));
    if (!self)
        co_return false;
    co_return !isFullResyncPending();
}

QCoro::Task<void> HealthKitSyncTriggers::resumeHealthSyncAfterUnlock()
{
    // The platform's own report: the access check would already clear the flag of a demo session.
    if (!m_state.healthKitWaitingForUnlock() || !m_access.isDeviceUnlocked())
        co_return;
    if (refusalNow(SyncStart::entry, Read::session) != SyncRefusal::none)
        co_return;
    m_state.setHealthKitWaitingForUnlock(false);
    const QUuid generation = m_store.sessionGeneration();
    QPointer<HealthKitSyncTriggers> self(this);
    co_await m_syncMaster.loadHealthKitDevices();
    if (!self || m_store.sessionGeneration() != generation || refusalNow(SyncStart::entry) != SyncRefusal::none)
        co_return;
    co_await m_sleepImport.syncSleep(false);
    if (!self || m_store.sessionGeneration() != generation)
        co_return;
    co_await startInteractiveSync();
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

void HealthKitSyncTriggers::startForegroundRefresh()
{
    QPointer<HealthKitSyncTriggers> self(this);
    startDetached([self](std::stop_token) -> QCoro::Task<void> {
        if (self)
            co_await self->foregroundRefresh();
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
    m_state.healthKitFullResyncRequired = true;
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
    m_state.healthKitFullResyncRequired = true;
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
    m_state.healthKitFullResyncRequired = true;
}

QCoro::Task<void> HealthKitSyncTriggers::startPendingFullResyncIfNeeded()
{
    if (refusalNow(SyncStart::pendingImport) != SyncRefusal::none)
        co_return;
    if (!m_state.healthKitFullResyncRequired && !isFullResyncPending())
        co_return;
    m_state.healthKitFullResyncRequired = false;
    scheduleHistoryBackgroundWork();
    if (m_state.healthKitSyncRunning())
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
    // A pending review of the access belongs to the ending user; its key is built from the user.
    if (const std::optional<QString> reviewKey = settingsReviewKey())
        m_store.settings().remove(*reviewKey);
    m_continuation.cancel();
    m_runAfterPause.cancel();
    m_runAfterCurrent = false;
    m_failedRunAnchor.reset();
    if (const auto done = std::exchange(m_observedDone, nullptr))
        done->set();
    // A run in flight stops at its next check and drops its results.
    m_runStop.request_stop();
    m_runStop = std::stop_source();
    m_engine.recentPriorityCompleted = false;
}

QCoro::Task<bool> HealthKitSyncTriggers::performBackgroundRefresh(std::stop_token stop)
{
    QPointer<HealthKitSyncTriggers> self(this);
    const SyncRefusal refusal = co_await checkSyncMayRun(SyncStart::automatic);
    if (!self || refusal == SyncRefusal::noSession || refusal == SyncRefusal::demoSession)
        co_return false;
    const bool finished = co_await backgroundRefreshAfterCheck(std::move(stop));
    co_return finished;
}

QCoro::Task<bool> HealthKitSyncTriggers::backgroundRefreshAfterCheck(std::stop_token stop)
{
    QPointer<HealthKitSyncTriggers> self(this);
    QPointer<TorvaneStore> store(&m_store);
    if (m_calendar.calendarAccess() == CalendarAccessState::authorized) {
        co_await m_calendar.syncCalendarBusyTimes(false);
        if (!self)
            co_return false;
    }
    co_await m_store.askServerToSync();
    if (!self)
        co_return false;
    if (refusalNow(SyncStart::automatic) == SyncRefusal::none && !m_state.healthKitSyncRunning()) {
        m_continuation.cancel();
        // Lifted on every way out, a failing sync included.
        m_state.healthKitContinuationSuppressed = true;
        QPointer<HealthKitState> state(&m_state);
        const auto lift = qScopeGuard([state] {
            if (state)
                state->healthKitContinuationSuppressed = false;
        });
        m_engine.recentPriorityCompleted = false;
        // Sync runs one after another until the pending full re-import is done.
        while (!stop.stop_requested() && self && refusalNow(SyncStart::entry) == SyncRefusal::none) {
            co_await runHealthKitSync();
            if (!self || !isFullResyncPending() || m_state.healthKitWaitingForUnlock() || stop.stop_requested())
                break;
            try {
                co_await store->clock().sleepFor(std::chrono::seconds(3), stop);
            } catch (...) {
            }
        }
        if (!self)
            co_return false;
    }
    co_await m_store.refreshDataIfIdle();
    co_return self && !stop.stop_requested();
}

bool HealthKitSyncTriggers::isForegroundRefreshRunning() const
{
    return m_state.foregroundRefreshRunning;
}

QCoro::Task<void> HealthKitSyncTriggers::foregroundRefresh()
{
    if (refusalNow(SyncStart::foreground, Read::session) != SyncRefusal::none || m_state.foregroundRefreshRunning)
        co_return;
    QPointer<HealthKitSyncTriggers> self(this);
    QPointer<TorvaneStore> store(&m_store);
    const QUuid generation = m_store.sessionGeneration();
    m_state.foregroundRefreshRunning = true;
    // Cleared on every way out, a failing step included. A session reset clears it itself, and the
    // flag may belong to the next session's run by then.
    const auto clear = qScopeGuard([self, store, generation] {
        if (self && store && store->sessionGeneration() == generation)
            self->m_state.foregroundRefreshRunning = false;
    });
    // Runs alongside the steps below; a sign-out cancels the refresh it joined.
    QCoro::Task<void> idleRefresh = m_store.refreshDataIfIdle();
    const auto sessionEnded = [&] { return !self || !store || store->sessionGeneration() != generation; };
    const auto master = [&] { return self && m_syncMaster.isHealthKitMasterDevice(); };
    std::exception_ptr failure;
    try {
        do {
            if (m_access.isDeviceUnlocked())
                m_state.setHealthKitWaitingForUnlock(false);
            const std::optional<QString> reviewKey = settingsReviewKey();
            const bool review = m_state.healthKitSettingsReviewPending
                                || (reviewKey && m_store.settings().value(*reviewKey, false).toBool());
            m_state.healthKitSettingsReviewPending = false;
            if (reviewKey)
                m_store.settings().remove(*reviewKey);
            co_await m_access.refreshHealthKitAccess();
            if (sessionEnded())
                break;
            co_await m_syncMaster.loadHealthKitDevices();
            if (sessionEnded())
                break;
            if (review && master()) {
                requestHealthKitFullResync();
                m_store.setStatus(m_syncMaster.needsHealthKitAuthorizationRequest()
                                      ? QStringLiteral("Weitere HealthKit-Freigabe erforderlich")
                                      : QStringLiteral("HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt"));
            }
        } while (false);
        if (!sessionEnded())
            co_await m_sleepAudio.refreshMonitor();
        if (!sessionEnded())
            co_await store->askServerToSync();
        if (!sessionEnded() && refusalNow(SyncStart::foreground) == SyncRefusal::none) {
            showHealthSyncStarted();
            startSleepThenHealthSync(generation);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The joined refresh ends before the failure goes on, so nothing outlives this run.
    co_await std::move(idleRefresh);
    if (failure)
        std::rethrow_exception(failure);
    if (sessionEnded())
        co_return;
    startPendingFullResync();
    startDelayedRefresh(generation);
}

void HealthKitSyncTriggers::startAfterDeviceJoined()
{
    QPointer<HealthKitSyncTriggers> self(this);
    startDetached([self](std::stop_token) -> QCoro::Task<void> {
        if (self)
            co_await self->syncAfterDeviceJoined();
    });
}

QCoro::Task<void> HealthKitSyncTriggers::syncAfterDeviceJoined()
{
    if (refusalNow(SyncStart::automatic, Read::session) != SyncRefusal::none)
        co_return;
    QPointer<HealthKitSyncTriggers> self(this);
    const QUuid generation = m_store.sessionGeneration();
    co_await m_access.refreshHealthKitAccess();
    if (!self || m_store.sessionGeneration() != generation)
        co_return;
    co_await m_syncMaster.reloadHealthKitDevices();
    if (!self || m_store.sessionGeneration() != generation || refusalNow(SyncStart::automatic) != SyncRefusal::none)
        co_return;
    // What the foreground refresh would have started had the list named this device already.
    startSleepThenHealthSync(generation);
    startPendingFullResync();
}

bool HealthKitSyncTriggers::applyConnectorResyncRule(const QString &state, const QString &detail,
                                                     const std::optional<QString> &resyncID)
{
    if (state != u"needs_resync" && !detail.contains(QStringLiteral("vollständiger Neuimport"), Qt::CaseInsensitive))
        return false;
    resetHealthKitSyncState(resyncID);
    return true;
}

void HealthKitSyncTriggers::noteFullResyncPending()
{
    if (!isFullResyncPending())
        return;
    m_state.healthKitFullResyncRequired = true;
    scheduleHistoryBackgroundWork();
}

} // namespace brevaro
