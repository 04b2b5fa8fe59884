#pragma once

#include "async/TaskHandle.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace brevaro {

class HealthKitAccess;
class OneShotEvent;
class HealthKitSleepImport;
class HealthKitSyncEngine;
class HealthKitSyncMaster;
class TorvaneStore;

// Everything that starts a sync: one run at a time and only on the master, the one-second
// continuation while history remains, change notices joining one observed run, the history
// background task, the start notice, the resume after unlock, the resets of the sync state and
// the tasks the foreground refresh starts. Waits use the store's clock.
class HealthKitSyncTriggers : public QObject
{
    Q_OBJECT

public:
    static constexpr auto startedNotice = "Health-Sync gestartet";
    static constexpr auto notMasterStatus = "HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät";

    HealthKitSyncTriggers(TorvaneStore &store, HealthKitSyncEngine &engine, HealthKitSyncMaster &syncMaster,
                          HealthKitAccess &access, HealthKitSleepImport &sleepImport, QObject *parent = nullptr);
    ~HealthKitSyncTriggers() override;

    // ---- runs ------------------------------------------------------------------------------------
    QCoro::Task<void> runHealthKitSync();
    // The interactive start: the notice, the recent days first, one run (nothing while one runs).
    QCoro::Task<void> startInteractiveSync();
    void showHealthSyncStarted();
    void startHealthKitContinuation();
    void cancelHealthKitContinuation();
    bool isContinuationPending() const { return m_continuation.isRunning(); }
    // A change notice: joins the observed run that is going, else starts one.
    QCoro::Task<void> runObservedHealthKitSync();
    // The history background task; true when the history work is finished. A stop request ends
    // the sync runs of the background refresh it starts.
    QCoro::Task<bool> backgroundHistoryRefresh(std::stop_token stop = {});
    QCoro::Task<void> resumeHealthSyncAfterUnlock();
    // The same, detached: the platform's report that protected data became available.
    void startResumeAfterUnlock();
    void scheduleHistoryBackgroundWork();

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

    // The session ended: its tasks go, a run in flight drops its results.
    void resetForSessionEnd();

private:
    QCoro::Task<void> observedRun();
    QCoro::Task<bool> restoreSession();
    // Runs detached work owned by this object (cancelled when it goes).
    void startDetached(std::function<QCoro::Task<void>(std::stop_token)> work);

    TorvaneStore &m_store;
    HealthKitSyncEngine &m_engine;
    HealthKitSyncMaster &m_syncMaster;
    HealthKitAccess &m_access;
    HealthKitSleepImport &m_sleepImport;
    TaskHandle m_continuation;
    TaskHandle m_statusReset;
    // Set when the observed run that change notices join has ended.
    std::shared_ptr<OneShotEvent> m_observedDone;
    std::stop_source m_runStop;
};

} // namespace brevaro
