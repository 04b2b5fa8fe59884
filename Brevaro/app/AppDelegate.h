#pragma once

#include "platform/BackgroundTaskScheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <stop_token>

namespace brevaro {

// The door for work that starts without a screen: the two background tasks, the device unlock and
// data pushes. Knows nothing of the store; runs the hooks that the shell fills. The tasks run on
// the shell's background-task scheduler.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    using TaskHook = std::function<QCoro::Task<bool>(std::stop_token)>;

    static constexpr auto refreshTaskID = "net.quellmark.torvane.refresh";
    static constexpr auto historyTaskID = "net.quellmark.torvane.healthkit-history";
    static constexpr std::chrono::seconds refreshDelay{3600};
    static constexpr std::chrono::seconds historyDelay{60};

    enum class FetchResult { newData, noData, failed };

    explicit AppDelegate(BackgroundTaskScheduler &scheduler, QObject *parent = nullptr);

    TaskHook backgroundRefresh;
    TaskHook backgroundHistoryRefresh;
    std::function<QCoro::Task<bool>()> remoteDataRefresh;
    std::function<QCoro::Task<void>()> protectedHealthDataAvailable;

    // Launch: both tasks registered and scheduled, the scheduler started.
    void registerBackgroundTasks();
    void scheduleAppRefresh();
    void scheduleHealthKitHistoryTask();
    void applicationDidEnterBackground() { scheduleAppRefresh(); }
    void protectedDataDidBecomeAvailable();

    // A data push: "kind" "health_data_changed" refreshes the data.
    QCoro::Task<FetchResult> handleRemoteNotification(QVariantMap userInfo);

    // The push token as lower-case hexadecimal, two digits a byte.
    static QString deviceTokenHex(const QByteArray &token);

private:
    QCoro::Task<bool> handleAppRefresh(std::stop_token stop);
    QCoro::Task<bool> handleHealthKitHistory(std::stop_token stop);

    BackgroundTaskScheduler &m_scheduler;
};

} // namespace brevaro
