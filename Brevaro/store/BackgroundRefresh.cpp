#include "async/Errors.h"
#include "model/StatusRecords.h"
#include "store/TorvaneStore.h"

#include <QScopeGuard>

// When the data refresh runs outside a user action, and what the app does around it.
namespace brevaro {

namespace {

// The server's pull from the user's sources; its answer and failure do not matter here.
QCoro::Task<void> askServerToSync(APIClient client)
{
    try {
        co_await client.refreshSync();
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> TorvaneStore::refreshDataIfIdle()
{
    if (!user() || isBusy())
        co_return;
    QPointer<TorvaneStore> self(this);
    try {
        co_await refreshData();
    } catch (...) {
        // Nobody asked for this refresh: a failure is only a quiet hint, never an error message.
        if (self && !isCancellation(std::current_exception()))
            setStatus(QStringLiteral("Hintergrundaktualisierung wird später fortgesetzt"));
    }
}

QCoro::Task<void> TorvaneStore::refreshDataTaskBody()
{
    QPointer<TorvaneStore> self(this);
    const QUuid generation = m_sessionGeneration;
    try {
        co_await refreshData();
    } catch (...) {
        if (self && self->m_sessionGeneration == generation)
            handleError(std::current_exception());
    }
}

QCoro::Task<void> TorvaneStore::retryBridgeProvisioning()
{
    m_bridgeProvisioner.forgetFailure();
    co_await refreshDataTaskBody();
}

QCoro::Task<bool> TorvaneStore::performBackgroundRefresh(std::stop_token stop)
{
    QPointer<TorvaneStore> self(this);
    bool restored = user().has_value();
    if (m_session) {
        const bool usable = co_await m_session->restoreSessionForBackground();
        restored = usable;
    }
    if (!self || !restored || isDemoSession())
        co_return false;
    if (m_healthKit) {
        co_await m_healthKit->refreshHealthKitAccess();
        if (!self)
            co_return false;
    }
    if (calendarAccess() == CalendarAccessState::authorized && m_calendar) {
        co_await m_calendar->syncCalendarBusyTimes(false);
        if (!self)
            co_return false;
    }
    {
        const APIClient client = apiClient();
        co_await askServerToSync(client);
    }
    if (!self)
        co_return false;
    if (m_healthKit) {
        co_await m_healthKit->loadHealthKitDevices();
        if (!self)
            co_return false;
    }
    HealthKitHooks *healthKit = m_healthKit;
    if (healthKit && healthKit->isHealthKitMasterDevice() && !healthKit->needsHealthKitAuthorizationRequest()
        && healthKitAccess() != HealthKitAccessState::unavailable && !isHealthKitAuthorizationInProgress()
        && !healthKitSyncRunning()) {
        healthKit->cancelHealthKitContinuation();
        // Lifted on every way out, a failing sync included.
        m_healthKitContinuationSuppressed = true;
        const auto lift = qScopeGuard([self] {
            if (self)
                self->m_healthKitContinuationSuppressed = false;
        });
        // Sync runs one after another until the pending full re-import is done.
        while (!stop.stop_requested() && self && user() && healthKit->isHealthKitMasterDevice()) {
            co_await healthKit->runHealthKitSync();
            if (!self || !healthKit->isFullResyncPending() || healthKitWaitingForUnlock() || stop.stop_requested())
                break;
            try {
                co_await m_clock->sleepFor(std::chrono::seconds(3), stop);
            } catch (...) {
            }
        }
        if (!self)
            co_return false;
    }
    co_await refreshDataIfIdle();
    co_return self && !stop.stop_requested();
}

QCoro::Task<void> TorvaneStore::foregroundRefresh()
{
    if (!user() || isDemoSession() || m_foregroundRefreshRunning)
        co_return;
    QPointer<TorvaneStore> self(this);
    const QUuid generation = m_sessionGeneration;
    m_foregroundRefreshRunning = true;
    // Cleared on every way out, a failing hook included. A session reset clears it itself, and the
    // flag may belong to the next session's run by then.
    const auto clear = qScopeGuard([self, generation] {
        if (self && self->m_sessionGeneration == generation)
            self->m_foregroundRefreshRunning = false;
    });
    // Runs alongside the steps below; a sign-out cancels the refresh it joined.
    QCoro::Task<void> idleRefresh = refreshDataIfIdle();
    const auto sessionEnded = [&] { return !self || self->m_sessionGeneration != generation; };
    HealthKitHooks *healthKit = m_healthKit;
    const auto master = [&] { return healthKit && healthKit->isHealthKitMasterDevice(); };
    std::exception_ptr failure;
    try {
        do {
            if (!healthKit)
                break;
            if (healthKit->isProtectedDataAvailable())
                setHealthKitWaitingForUnlock(false);
            const std::optional<QString> reviewKey = healthKit->settingsReviewKey();
            const bool review = m_healthKitSettingsReviewPending
                                || (reviewKey && m_settings->value(*reviewKey, false).toBool());
            m_healthKitSettingsReviewPending = false;
            if (reviewKey)
                m_settings->remove(*reviewKey);
            co_await healthKit->refreshHealthKitAccess();
            if (sessionEnded())
                break;
            co_await healthKit->loadHealthKitDevices();
            if (sessionEnded())
                break;
            if (review && master()) {
                healthKit->requestHealthKitFullResync();
                setStatus(healthKit->needsHealthKitAuthorizationRequest()
                              ? QStringLiteral("Weitere HealthKit-Freigabe erforderlich")
                              : QStringLiteral("HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt"));
            }
        } while (false);
        if (!sessionEnded() && m_sleepAudio)
            co_await m_sleepAudio->refreshMonitor();
        if (!sessionEnded()) {
            const APIClient client = apiClient();
            co_await askServerToSync(client);
        }
        if (!sessionEnded() && master() && healthKitAccess() != HealthKitAccessState::unavailable
            && !isHealthKitAuthorizationInProgress()) {
            healthKit->showHealthSyncStarted();
            healthKit->startSleepThenHealthSync(generation);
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
    if (healthKit) {
        healthKit->startPendingFullResync();
        healthKit->startDelayedRefresh(generation);
    }
}

} // namespace brevaro
