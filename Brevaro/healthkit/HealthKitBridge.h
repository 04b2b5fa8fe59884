#pragma once

#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitHistoryTask.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitSleepImport.h"
#include "healthkit/HealthKitState.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/HealthKitSyncTriggers.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "store/FeatureHooks.h"

#include <QObject>

#include <memory>

namespace brevaro {

class TorvaneStore;

// The health-data layer: its published state, one writer for the store's life, the reader on the
// writer's health store, the sync master, the access rules, the sync engine with its triggers and
// the history background task's work. Attached to the store for what the store has to ask of it.
// The screens read `state()` and call the operations below.
class HealthKitBridge : public QObject, public HealthKitHooks, private HealthKitSyncControl
{
    Q_OBJECT

public:
    // What the bridge asks of the session and of the features beside it; they outlive the bridge.
    struct Collaborators
    {
        // A usable session for background work, and this device's bridge token.
        SessionHooks &session;
        // The busy times that go up with a background refresh.
        CalendarHooks &calendar;
        // The sleep-sound monitor, refreshed with the foreground refresh.
        SleepAudioHooks &sleepAudio;
        // The nutrition lists a sync run reloads.
        NutritionHooks &nutrition;
    };

    HealthKitBridge(TorvaneStore &store, std::shared_ptr<HealthStore> healthStore, Collaborators collaborators,
                    QObject *parent = nullptr);
    ~HealthKitBridge() override;

    HealthKitState &state() { return m_state; }
    const HealthKitState &state() const { return m_state; }
    HealthKitWriter &writer() { return m_writer; }
    HealthKitReader &reader() { return *m_reader; }
    HealthKitSyncEngine &engine() { return *m_engine; }
    HealthKitSleepImport &sleepImport() { return *m_sleepImport; }
    HealthKitSyncTriggers &triggers() { return *m_triggers; }
    HealthKitHistoryTask &historyTask() { return *m_historyTask; }
    HealthKitSyncMaster &syncMaster() { return m_syncMaster; }
    HealthKitAccess &access() { return m_access; }

    // Publishes the access the health store holds, then starts the background-delivery message and
    // the change notices; once, at the app's start. The first use of the health store, which opens
    // it: the bridge's construction leaves it closed.
    void connectHealthStore();

    // ---- what the release section ("Apple Health" card) shows and starts ------------------------
    bool isHealthKitMasterDevice() const { return m_syncMaster.isHealthKitMasterDevice(); }
    bool needsHealthKitAuthorizationRequest() const { return m_syncMaster.needsHealthKitAuthorizationRequest(); }
    bool isHealthKitReadCatalogCurrent() const { return brevaro::isHealthKitReadCatalogCurrent(m_store); }
    std::optional<QString> healthKitProgressText() const { return m_access.healthKitProgressText(); }
    QCoro::Task<void> refreshHealthKitAccess() { return m_access.refreshHealthKitAccess(); }
    void requestHealthKitAuthorization() { m_access.requestHealthKitAuthorization(); }
    void openHealthKitSettings() { m_access.openHealthKitSettings(); }
    // "Dieses Gerät als HealthKit-Master festlegen" and the master picker, through the action runner.
    QCoro::Task<void> confirmHealthKitMaster() { return m_syncMaster.confirmHealthKitMaster(); }
    QCoro::Task<void> chooseHealthKitMaster(QString deviceID);
    // "Jetzt synchronisieren": nothing while a run is going.
    QCoro::Task<void> syncNow() { return m_triggers->startInteractiveSync(); }

    // ---- what the store asks ---------------------------------------------------------------------
    QCoro::Task<QString> loadHealthKitDeviceID() override;
    QCoro::Task<void> loadHealthKitDevices() override;
    void connectorsLoaded(const std::vector<ConnectorStatus> &connectors) override;
    void startPendingFullResync() override;
    // The session is ending (the user is still set): drops the session's tasks, flags and state.
    void resetForSessionEnd();

private:
    // The access rules start the sync, which is built on top of them: forwarded to the triggers.
    bool isFullResyncPending() const override;
    void requestHealthKitFullResync() override;
    void resetHealthKitStreamsIfCatalogChanged() override;
    QCoro::Task<void> startPendingFullResyncIfNeeded() override;
    void cancelHealthKitContinuation() override;
    void startHealthKitContinuation() override;
    std::optional<QString> settingsReviewKey() const override;
    void scheduleHistoryBackgroundWork() override;
    void returnedFromSettings() override;

    TorvaneStore &m_store;
    // Declared first: every part below writes into it and goes before it.
    HealthKitState m_state;
    HealthKitWriter m_writer;
    std::unique_ptr<HealthKitReader> m_reader;
    HealthKitSyncMaster m_syncMaster;
    HealthKitAccess m_access;
    std::unique_ptr<HealthKitSyncEngine> m_engine;
    std::unique_ptr<HealthKitSleepImport> m_sleepImport;
    std::unique_ptr<HealthKitSyncTriggers> m_triggers;
    std::unique_ptr<HealthKitHistoryTask> m_historyTask;
};

} // namespace brevaro
