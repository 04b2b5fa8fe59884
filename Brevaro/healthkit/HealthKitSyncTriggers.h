#pragma once

#include "async/TaskHandle.h"
#include "healthkit/SyncRule.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace brevaro {

class CalendarHooks;
class HealthKitAccess;
class HealthKitSleepImport;
class HealthKitState;
class HealthKitSyncEngine;
class HealthKitSyncMaster;
class OneShotEvent;
class SessionHooks;
class SleepAudioHooks;
class TorvaneStore;

// Everything that starts a sync: one run at a time and only on the master, the one-second
// continuation while history remains, change notices joining one observed run, the history
// background task, the background and foreground refresh, the start notice, the resume after
// unlock, the resets of the sync state. Waits use the store's clock.
class HealthKitSyncTriggers : public QObject
{
    Q_OBJECT

public:
    static constexpr auto startedNotice = "Health-Sync gestartet";
    static constexpr auto notMasterStatus = "HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät";

    // Beside the sync's own parts: the session, restored for background work; the calendar, whose
    // busy times go up with a background refresh; the sleep-sound monitor, refreshed in front.
    HealthKitSyncTriggers(TorvaneStore &store, HealthKitState &state, HealthKitSyncEngine &engine,
                          HealthKitSyncMaster &syncMaster, HealthKitAccess &access, HealthKitSleepImport &sleepImport,
                          SessionHooks &session, CalendarHooks &calendar, SleepAudioHooks &sleepAudio,
                          QObject *parent = nullptr);
    ~HealthKitSyncTriggers() override;

    // ---- the one check of the paths without a user in front -----------------------------------
    // Restores the session, re-reads the access, loads the device list and asks the sync rule.
    QCoro::Task<SyncRefusal> checkSyncMayRun(SyncStart start);

    // ---- runs ------------------------------------------------------------------------------------
    QCoro::Task<void> runHealthKitSync();
    // The interactive start ("Jetzt synchronisieren"): the notice, the recent days first, one run
    // (nothing while one runs).
    QCoro::Task<void> startInteractiveSync();
    void showHealthSyncStarted();
    void startHealthKitContinuation();
    void cancelHealthKitContinuation();
    bool isContinuationPending() const { return m_continuation.isRunning(); }
    // A change notice: joins the observed run that is going, else starts one, which runs only for
    // samples of other apps that no run has read. A notice that comes while a run is going makes
    // one more observed run follow that run after a pause, when the run went through and such
    // samples came.
    QCoro::Task<void> runObservedHealthKitSync();
    bool isObservedRunPending() const { return m_observedDone != nullptr; }
    // The history background task; true when the history work is finished. A stop request ends
    // the sync runs of the background refresh it runs.
    QCoro::Task<bool> backgroundHistoryRefresh(std::stop_token stop = {});
    QCoro::Task<void> resumeHealthSyncAfterUnlock();
    void scheduleHistoryBackgroundWork();

    // ---- refreshes -------------------------------------------------------------------------------
    // The app-refresh background task and the watch's refresh request: the check, the calendar,
    // the server's pull, sync runs until a pending full re-import is done, the data refresh.
    // False without a usable (non-demo) session or when `stop` was requested.
    QCoro::Task<bool> performBackgroundRefresh(std::stop_token stop = {});
    // Every activation of the window, and after a sign-in: re-check the access (after a review in
    // the settings), the sleep-sound monitor, the server's pull, the sync, the data.
    QCoro::Task<void> foregroundRefresh();
    // The same, started on its own.
    void startForegroundRefresh();
    bool isForegroundRefreshRunning() const;
    // This device just joined the account (its bridge token was issued): the device list is read
    // again, and a device that is now the master starts its first sync.
    void startAfterDeviceJoined();

    // ---- tasks of the foreground refresh ---------------------------------------------------------
    void startSleepThenHealthSync(const QUuid &generation);
    void startPendingFullResync();
    void startDelayedRefresh(const QUuid &generation);

    // ---- the per-user sync state -----------------------------------------------------------------
    bool isFullResyncPending() const;
    void requestHealthKitFullResync();
    void resetHealthKitSyncState(const std::optional<QString> &resyncToken);
    void resetHealthKitStreamsIfCatalogChanged();
    QCoro::Task<void> startPendingFullResyncIfNeeded();
    std::optional<QString> settingsReviewKey() const;
    // The server's connector list: asks for a full re-import when the Apple Health source says so.
    // True when it asked.
    bool applyConnectorResyncRule(const QString &state, const QString &detail, const std::optional<QString> &resyncID);
    void noteFullResyncPending();

    // The session ended: its tasks go, a run in flight drops its results.
    void resetForSessionEnd();

Q_SIGNALS:
    // History remains: the app asks the system for the history background task.
    void historyWorkRequested();

private:
    // What a path has read so far: facts it has not read yet refuse nothing.
    enum class Read { session, access, everything };
    SyncConditions knownConditions(SyncStart start, Read read = Read::everything) const;
    SyncRefusal refusalNow(SyncStart start, Read read = Read::everything) const;
    QCoro::Task<SyncRefusal> checkSession(SyncStart start);
    QCoro::Task<SyncRefusal> checkDevice(SyncStart start);
    // The background refresh after its session check: calendar, server pull, sync runs, data refresh.
    QCoro::Task<bool> backgroundRefreshAfterCheck(std::stop_token stop);
    QCoro::Task<void> observedRun();
    // Starts the observed run that later change notices join.
    std::shared_ptr<OneShotEvent> startObservedRun();
    // The run after a run during which change notices came, a second after it.
    void startRunAfterPause();
    QCoro::Task<void> syncAfterDeviceJoined();
    // Runs detached work owned by this object (cancelled when it goes).
    void startDetached(std::function<QCoro::Task<void>(std::stop_token)> work);

    TorvaneStore &m_store;
    HealthKitState &m_state;
    HealthKitSyncEngine &m_engine;
    HealthKitSyncMaster &m_syncMaster;
    HealthKitAccess &m_access;
    HealthKitSleepImport &m_sleepImport;
    SessionHooks &m_session;
    CalendarHooks &m_calendar;
    SleepAudioHooks &m_sleepAudio;
    TaskHandle m_continuation;
    TaskHandle m_runAfterPause;
    TaskHandle m_statusReset;
    // Set when the observed run that change notices join has ended.
    std::shared_ptr<OneShotEvent> m_observedDone;
    // A change notice came while a run was going, which may have read past the new samples.
    bool m_runAfterCurrent = false;
    // Every notice that the observed run serves came while a run was going: that run's end decides
    // what follows them.
    bool m_observedOnlyDuringRuns = false;
    // How far the store was written when the last run failed: what came before waits for the
    // background task, not for a change notice.
    std::optional<qint64> m_failedRunAnchor;
    std::stop_source m_runStop;
};

} // namespace brevaro
