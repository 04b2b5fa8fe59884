#pragma once

#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitHistoryTask.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitSleepImport.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "healthkit/HealthKitSyncTriggers.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "store/FeatureHooks.h"

#include <QObject>

#include <memory>

namespace brevaro {

class TorvaneStore;

// The health-data layer as the store sees it: one writer for the store's life, the reader made
// on first use with the writer's health store, the sync master, the access rules, the sync engine
// with its triggers and the history background task's work. Attached to the store through its
// HealthKit hooks for its whole life.
class HealthKitBridge : public QObject, public HealthKitHooks
{
    Q_OBJECT

public:
    HealthKitBridge(TorvaneStore &store, std::shared_ptr<HealthStore> healthStore, QObject *parent = nullptr);
    ~HealthKitBridge() override;

    HealthKitWriter &writer() { return m_writer; }
    HealthKitReader &reader() { return *m_reader; }
    HealthKitSyncEngine &engine() { return *m_engine; }
    HealthKitSleepImport &sleepImport() { return *m_sleepImport; }
    HealthKitSyncTriggers &triggers() { return *m_triggers; }
    HealthKitHistoryTask &historyTask() { return *m_historyTask; }
    HealthKitSyncMaster &syncMaster() { return m_syncMaster; }
    HealthKitAccess &access() { return m_access; }

    // The background-delivery message and the change notices; once, at the app's start.
    void configureHealthKitCallbacks();

    QCoro::Task<QString> loadHealthKitDeviceID() override;
    QCoro::Task<void> loadHealthKitDevices() override;
    QCoro::Task<void> refreshHealthKitAccess() override;
    std::optional<HealthKitAccessState> accessState() const override;
    bool isHealthKitMasterDevice() const override;
    bool needsHealthKitAuthorizationRequest() const override;
    bool isProtectedDataAvailable() const override;
    void resetForSessionEnd() override;
    void resetHealthKitSyncState(const std::optional<QString> &resyncToken) override;
    bool isFullResyncPending() const override;
    void requestHealthKitFullResync() override;
    std::optional<QString> settingsReviewKey() const override;
    QCoro::Task<void> runHealthKitSync() override;
    void showHealthSyncStarted() override;
    void startSleepThenHealthSync(const QUuid &generation) override;
    void startPendingFullResync() override;
    void startDelayedRefresh(const QUuid &generation) override;
    void cancelHealthKitContinuation() override;
    QCoro::Task<bool> backgroundHistoryRefresh(std::stop_token stop) override { return m_historyTask->run(std::move(stop)); }
    // What the release section of the sign-in and profile screens asks for.
    void requestHealthKitAuthorization() override { m_access.requestHealthKitAuthorization(); }
    void openHealthKitSettings() override { m_access.openHealthKitSettings(); }
    QCoro::Task<void> confirmHealthKitMaster() override { return m_syncMaster.confirmHealthKitMaster(); }
    QCoro::Task<void> setHealthKitMaster(QString deviceID) override
    {
        return m_syncMaster.setHealthKitMaster(std::move(deviceID));
    }
    bool isHealthKitReadCatalogCurrent() const override { return brevaro::isHealthKitReadCatalogCurrent(m_store); }
    std::optional<QString> healthKitProgressText() const override { return m_access.healthKitProgressText(); }

private:
    TorvaneStore &m_store;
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
