#pragma once

#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "store/FeatureHooks.h"

#include <QObject>

#include <memory>

namespace brevaro {

class TorvaneStore;

// The health-data layer as the store sees it: one writer for the store's life, the reader made
// on first use with the writer's health store, the sync master and the access rules. Attached
// to the store through its HealthKit hooks for its whole life; the sync engine's hooks are not
// part of it yet and keep their defaults.
class HealthKitBridge : public QObject, public HealthKitHooks
{
    Q_OBJECT

public:
    HealthKitBridge(TorvaneStore &store, std::shared_ptr<HealthStore> healthStore, QObject *parent = nullptr);
    ~HealthKitBridge() override;

    HealthKitWriter &writer() { return m_writer; }
    HealthKitReader &reader();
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
};

} // namespace brevaro
