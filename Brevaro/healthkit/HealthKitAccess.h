#pragma once

#include "async/TaskHandle.h"
#include "platform/healthstore/HealthStoreError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>

namespace brevaro {

class HealthKitState;
class HealthKitSyncMaster;
class HealthKitWriter;
class TorvaneStore;

// True when a user is signed in and their stored read-catalogue version is current.
bool isHealthKitReadCatalogCurrent(const TorvaneStore &store);
QString healthKitReadCatalogKey(const QString &userID);

// What the access rules start in the sync, which is built after them on top of them: the health
// bridge implements it over its triggers.
class HealthKitSyncControl
{
public:
    virtual ~HealthKitSyncControl() = default;
    virtual bool isFullResyncPending() const = 0;
    virtual void requestHealthKitFullResync() = 0;
    virtual void resetHealthKitStreamsIfCatalogChanged() = 0;
    virtual QCoro::Task<void> startPendingFullResyncIfNeeded() = 0;
    virtual void cancelHealthKitContinuation() = 0;
    virtual void startHealthKitContinuation() = 0;
    // Where a pending review of the access is remembered for the signed-in user; none without one.
    virtual std::optional<QString> settingsReviewKey() const = 0;
    // Asks the system for the history background task.
    virtual void scheduleHistoryBackgroundWork() = 0;
    // The user is back from the access review: what the window's activation does after the
    // system settings (the foreground refresh, which reads the pending review).
    virtual void returnedFromSettings() = 0;
};

// What the app may do with the health store, the permission request with its 90-second watchdog,
// the read-catalogue version, the locked device and the continuation decision after a sync run.
class HealthKitAccess : public QObject
{
    Q_OBJECT

public:
    // `syncMaster` answers the master rule, `sync` runs what these rules start.
    HealthKitAccess(TorvaneStore &store, HealthKitState &state, HealthKitWriter &writer,
                    const HealthKitSyncMaster &syncMaster, HealthKitSyncControl &sync, QObject *parent = nullptr);

    QCoro::Task<void> refreshHealthKitAccess();
    // Opens the permission page and returns at once.
    void requestHealthKitAuthorization();
    void applyHealthKitAuthorizationResult(bool success, const std::optional<HealthStoreError> &error);
    void updateHealthKitReadCatalog(bool requestFullResync);
    std::optional<QString> healthKitProgressText() const;
    bool isProtectedHealthDataAvailable();
    // The platform's own report, without touching the waiting flag.
    bool isDeviceUnlocked() const;
    bool handleProtectedHealthDataError(const std::exception_ptr &error);
    // The desktop has no system settings page for this: the access page opens with every type and
    // its current answer, and closing it counts as coming back from the settings.
    void openHealthKitSettings();
    void scheduleHealthKitContinuationIfNeeded(const QUuid &generation, bool moreHistory);
    // The session reset's part: closes an open request.
    void reset();

    bool needsFullBackfill() const { return m_needsFullBackfill; }
    TaskHandle &watchdog() { return m_watchdog; }

private:
    static QCoro::Task<void> runWatchdog(QPointer<HealthKitAccess> self, int token, std::stop_token stop);

    TorvaneStore &m_store;
    HealthKitState &m_state;
    HealthKitWriter &m_writer;
    const HealthKitSyncMaster &m_syncMaster;
    HealthKitSyncControl &m_sync;
    TaskHandle m_watchdog;
    bool m_needsFullBackfill = false;
};

} // namespace brevaro
