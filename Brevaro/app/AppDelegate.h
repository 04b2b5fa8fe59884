#pragma once

#include "async/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <stop_token>

namespace brevaro {

// The door for work that starts without a screen: the two background tasks, the device unlock and
// data pushes. Knows nothing of the store; runs the hooks that main() fills.
//
// On the desktop the background tasks run in-process while the app runs: due dates are kept in the
// settings (so a restart keeps them), a timer looks for due tasks, the history task waits for the
// network, and each run has a time budget after which its work is asked to stop.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    using TaskHook = std::function<QCoro::Task<bool>(std::stop_token)>;

    static constexpr auto refreshTaskID = "net.quellmark.torvane.refresh";
    static constexpr auto historyTaskID = "net.quellmark.torvane.healthkit-history";
    static constexpr std::chrono::seconds refreshDelay{3600};
    static constexpr std::chrono::seconds historyDelay{60};
    static constexpr std::chrono::seconds runBudget{30};
    static constexpr std::chrono::seconds pollInterval{15};

    enum class FetchResult { newData, noData, failed };

    AppDelegate(QSettings &settings, Clock &clock, QObject *parent = nullptr);

    TaskHook backgroundRefresh;
    TaskHook backgroundHistoryRefresh;
    std::function<QCoro::Task<bool>()> remoteDataRefresh;
    std::function<QCoro::Task<void>()> protectedHealthDataAvailable;

    // Wall time for the due dates (tests move it by hand) and whether the network is up.
    void setWallClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setNetworkAvailable(std::function<bool()> available) { m_networkAvailable = std::move(available); }

    // Launch: both tasks scheduled, the timer started.
    void registerBackgroundTasks();
    void scheduleAppRefresh();
    void scheduleHealthKitHistoryTask();
    void applicationDidEnterBackground() { scheduleAppRefresh(); }
    void protectedDataDidBecomeAvailable();

    // The due date of a task, if one is scheduled.
    std::optional<QDateTime> dueDate(const char *taskID) const;
    bool isRunning(const char *taskID) const;
    // Launches every due task whose conditions hold; the timer calls it.
    void launchDueTasks();

    // A data push: "kind" "health_data_changed" refreshes the data.
    QCoro::Task<FetchResult> handleRemoteNotification(QVariantMap userInfo);

    // The push token as lower-case hexadecimal, two digits a byte.
    static QString deviceTokenHex(const QByteArray &token);

signals:
    // A background run ended; `success` is what the task was completed with.
    void taskCompleted(const QString &taskID, bool success);

private:
    void schedule(const char *taskID, std::chrono::seconds delay);
    QCoro::Task<void> runTask(QString taskID);

    QSettings &m_settings;
    Clock &m_clock;
    QTimer m_poll;
    std::function<QDateTime()> m_now;
    std::function<bool()> m_networkAvailable;
    std::map<QString, bool> m_running;
};

} // namespace brevaro
