#pragma once

#include "async/TaskHandle.h"
#include "platform/healthstore/HealthStoreError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

namespace brevaro {

class HealthKitState;
class HealthKitWriter;
class TorvaneStore;

// True when a user is signed in and their stored read-catalogue version is current.
bool isHealthKitReadCatalogCurrent(const TorvaneStore &store);
QString healthKitReadCatalogKey(const QString &userID);

// What the app may do with the health store, the permission request with its 90-second watchdog,
// the read-catalogue version, the locked device and the continuation decision after a sync run.
class HealthKitAccess : public QObject
{
    Q_OBJECT

public:
    HealthKitAccess(TorvaneStore &store, HealthKitState &state, HealthKitWriter &writer, QObject *parent = nullptr);

    // The sync engine's parts that these rules start; empty ones are skipped.
    struct SyncHooks
    {
        std::function<bool()> isMasterDevice;
        std::function<bool()> needsAuthorizationRequest;
        std::function<void()> requestHealthKitFullResync;
        std::function<void()> resetHealthKitStreamsIfCatalogChanged;
        std::function<QCoro::Task<void>()> startPendingFullResyncIfNeeded;
        std::function<bool()> isFullResyncPending;
        std::function<bool()> isContinuationSuppressed;
        std::function<void()> cancelContinuation;
        std::function<void()> startHealthKitContinuation;
        std::function<std::optional<QString>()> settingsReviewKey;
        // The app shell's history background task.
        std::function<void()> scheduleHistoryBackgroundWork;
    } sync;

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
    // The desktop has no system settings page for this: the permission page opens with every
    // type and its current answer.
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
    TaskHandle m_watchdog;
    bool m_needsFullBackfill = false;
};

} // namespace brevaro
