#include "async/Errors.h"
#include "model/StatusRecords.h"
#include "store/TorvaneStore.h"

// When the data refresh runs outside a user action, and what the app does around it.
namespace brevaro {

namespace {

bool holds(const std::function<bool()> &test)
{
    return test && test();
}

QCoro::Task<void> awaitHook(AsyncHook hook)
{
    if (hook)
        co_await hook();
}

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
    const QUuid generation = sessionGeneration;
    try {
        co_await refreshData();
    } catch (...) {
        if (self && sessionGeneration == generation)
            handleError(std::current_exception());
    }
}

QCoro::Task<bool> TorvaneStore::performBackgroundRefresh(std::stop_token stop)
{
    QPointer<TorvaneStore> self(this);
    const auto restore = m_attachments.session.restoreSessionForBackground;
    bool restored = user().has_value();
    if (restore)
        restored = co_await restore();
    if (!self || !restored || isDemoSession())
        co_return false;

    co_await awaitHook(m_attachments.healthKit.refreshHealthKitAccess);
    if (!self)
        co_return false;
    if (calendarAccess() == CalendarAccessState::authorized && m_attachments.calendar.syncCalendarBusyTimes) {
        const auto syncCalendar = m_attachments.calendar.syncCalendarBusyTimes;
        co_await syncCalendar(false);
    }
    if (!self)
        co_return false;
    {
        const APIClient client = apiClient();
        co_await askServerToSync(client);
    }
    if (!self)
        co_return false;
    co_await awaitHook(m_attachments.healthKit.loadHealthKitDevices);
    if (!self)
        co_return false;

    const HealthKitAttachment healthKit = m_attachments.healthKit;
    if (holds(healthKit.isHealthKitMasterDevice) && !holds(healthKit.needsHealthKitAuthorizationRequest)
        && healthKitAccess() != HealthKitAccessState::unavailable && !isHealthKitAuthorizationInProgress()
        && !healthKitSyncRunning()) {
        healthKitContinuationTask.cancel();
        healthKitContinuationSuppressed = true;
        healthKitRecentPriorityCompleted = false;
        // Sync runs one after another until the pending full re-import is done.
        while (!stop.stop_requested() && self && user() && holds(healthKit.isHealthKitMasterDevice)) {
            co_await awaitHook(healthKit.runHealthKitSync);
            if (!self || !holds(healthKit.isFullResyncPending) || healthKitWaitingForUnlock() || stop.stop_requested())
                break;
            try {
                co_await m_clock->sleepFor(std::chrono::seconds(3), stop);
            } catch (...) {
            }
        }
        if (!self)
            co_return false;
        healthKitContinuationSuppressed = false;
    }

    co_await refreshDataIfIdle();
    co_return self && !stop.stop_requested();
}

QCoro::Task<void> TorvaneStore::foregroundRefresh()
{
    if (!user() || isDemoSession() || foregroundRefreshRunning)
        co_return;
    QPointer<TorvaneStore> self(this);
    const QUuid generation = sessionGeneration;
    foregroundRefreshRunning = true;
    // Runs alongside the steps below; a sign-out cancels the refresh it joined.
    QCoro::Task<void> idleRefresh = refreshDataIfIdle();
    const auto sessionEnded = [&] { return !self || sessionGeneration != generation; };
    const HealthKitAttachment healthKit = m_attachments.healthKit;

    do {
        if (holds(healthKit.isProtectedDataAvailable))
            setHealthKitWaitingForUnlock(false);

        const std::optional<QString> reviewKey = healthKit.settingsReviewKey ? healthKit.settingsReviewKey()
                                                                               : std::nullopt;
        const bool review = healthKitSettingsReviewPending
                            || (reviewKey && m_settings->value(*reviewKey, false).toBool());
        healthKitSettingsReviewPending = false;
        if (reviewKey)
            m_settings->remove(*reviewKey);

        co_await awaitHook(healthKit.refreshHealthKitAccess);
        if (sessionEnded())
            break;
        co_await awaitHook(healthKit.loadHealthKitDevices);
        if (sessionEnded())
            break;

        if (review && holds(healthKit.isHealthKitMasterDevice)) {
            if (healthKit.requestHealthKitFullResync)
                healthKit.requestHealthKitFullResync();
            setStatus(holds(healthKit.needsHealthKitAuthorizationRequest)
                          ? QStringLiteral("Weitere HealthKit-Freigabe erforderlich")
                          : QStringLiteral("HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt"));
        }
        if (sessionEnded())
            break;
        co_await awaitHook(m_attachments.sleepAudio.refreshMonitor);
        if (sessionEnded())
            break;
        const APIClient client = apiClient();
        co_await askServerToSync(client);
        if (sessionEnded())
            break;

        if (holds(healthKit.isHealthKitMasterDevice) && healthKitAccess() != HealthKitAccessState::unavailable
            && !isHealthKitAuthorizationInProgress()) {
            if (healthKit.showHealthSyncStarted)
                healthKit.showHealthSyncStarted();
            if (healthKit.startSleepThenHealthSync)
                healthKit.startSleepThenHealthSync(generation);
        }
    } while (false);

    co_await std::move(idleRefresh);
    if (sessionEnded()) {
        // The sign-out that ended the session has reset the flag already.
        co_return;
    }
    if (healthKit.startPendingFullResync)
        healthKit.startPendingFullResync();
    if (healthKit.startDelayedRefresh)
        healthKit.startDelayedRefresh(generation);
    foregroundRefreshRunning = false;
}

} // namespace brevaro
