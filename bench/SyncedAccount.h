#pragma once

#include "async/Clock.h"
#include "healthkit/HealthKitBridge.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitSyncEngine.h"
#include "platform/healthstore/HealthStore.h"
#include "store/TorvaneStore.h"
#include "support/ScriptedHooks.h"

#include <QEventLoop>
#include <QSettings>
#include <QtDebug>

#include <memory>
#include <optional>

// What the benchmarks that upload a whole seeded history share: the app's store, signed in as
// far as the sync asks, with its HealthKit bridge on the seeded store and this device as master.
namespace brevaro::bench {

class BridgeSession final : public SessionHooks
{
public:
    explicit BridgeSession(QString bridgeToken) : m_bridgeToken(std::move(bridgeToken)) {}
    QCoro::Task<void> deleteSessionSecrets(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<QString> renewAccessToken() override { co_return QString(); }
    bool hasBridgeToken() const override { return !m_bridgeToken.isEmpty(); }
    QCoro::Task<void> forgetBridgeToken() override { co_return; }
    QCoro::Task<void> joinPendingGroupInvitation() override { co_return; }
    QCoro::Task<void> refreshPushAuthorization() override { co_return; }
    QCoro::Task<QString> provisionBridgeTokenIfNeeded() override { co_return QString(m_bridgeToken); }
    void forgetBridgeProvisioningFailure() override {}
    QCoro::Task<void> enablePushNotifications() override { co_return; }
    QCoro::Task<bool> restoreSessionForBackground() override { co_return true; }

private:
    QString m_bridgeToken;
};

struct SyncAccess
{
    QString userID;
    QString deviceID;
    QString accessToken;
    QString bridgeToken;
};

// The server is the one BREVARO_SERVER_URL names when this is made.
class SyncedAccount
{
public:
    SyncedAccount(std::shared_ptr<HealthStore> health, const SyncAccess &access, Timestamp now, const QString &settingsFile)
        : settings(settingsFile, QSettings::IniFormat)
        , store(&settings)
        , session(access.bridgeToken)
    {
        store.setClock(clock);
        TorvaneUser user;
        user.id = access.userID;
        store.setUser(user);
        store.setAccessToken(access.accessToken, store.builtInServerAddress());
        store.attachSession(&session);
        store.setHealthKitDeviceID(access.deviceID);
        settings.setValue(healthKitReadCatalogKey(access.userID), 8);
        bridge = std::make_unique<HealthKitBridge>(
            store, std::move(health),
            HealthKitBridge::Collaborators{session, features.calendarFeature(), features.sleepAudioFeature(),
                                           features.nutritionFeature()});
        HealthKitDevice device;
        device.deviceId = access.deviceID;
        device.isMaster = true;
        bridge->state().setHealthKitDevices({device});
        bridge->state().setHealthKitDevicesLoaded(true);
        bridge->state().setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
        bridge->engine().wallClock = WallClock::fixed(now);
    }

    struct Synced
    {
        int runs = 0;
        qint64 uploaded = 0;
    };
    // Runs the engine until the history is complete; nothing when a run failed.
    std::optional<Synced> syncAll()
    {
        Synced synced;
        for (bool more = true; more;) {
            ++synced.runs;
            more = false;
            QEventLoop loop;
            bool failed = false;
            auto waiting = finish(bridge->engine().performHealthKitSync(store.sessionGeneration(), more), failed, loop);
            if (!waiting.isReady())
                loop.exec();
            if (failed)
                return std::nullopt;
            synced.uploaded += bridge->state().lastHealthKitCount();
        }
        return synced;
    }

    QSettings settings;
    ManualClock clock;
    TorvaneStore store;
    BridgeSession session;
    // The calendar, the sleep-sound monitor and the nutrition log the bridge is handed do nothing.
    test::ScriptedFeatures features;
    std::unique_ptr<HealthKitBridge> bridge;

private:
    static QCoro::Task<void> finish(QCoro::Task<void> task, bool &failed, QEventLoop &loop)
    {
        try {
            co_await std::move(task);
        } catch (const std::exception &error) {
            qWarning() << "sync failed:" << error.what();
            failed = true;
        }
        loop.quit();
    }
};

} // namespace brevaro::bench
