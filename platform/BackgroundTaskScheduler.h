#pragma once

#include "async/Clock.h"
#include "async/TaskHandle.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>

namespace brevaro {

// The system's scheduler of background tasks, as this desktop has it: tasks run in-process while
// the app runs. A request names a registered task and its earliest start (a later request replaces
// an earlier one); due dates live in the settings' side store, so a restart keeps them (every run
// of a long HealthKit history asks again, and the settings file is rewritten and synced on each
// change). Every 15 seconds of the
// injected clock the scheduler launches each due task whose conditions hold, one run per task at a
// time; a run has a time budget, after which its work is asked to stop. The side store opens with
// the first request or look at a due date, not with the scheduler: made at the app's start, it would
// hold the window's first frame up by the database's opening (and its file syncs on a first start).
class SettingsSideStore;

class BackgroundTaskScheduler : public QObject
{
    Q_OBJECT

public:
    // The work of a launched task; yields the success value the task is completed with.
    using LaunchHandler = std::function<QCoro::Task<bool>(std::stop_token)>;

    struct Conditions
    {
        bool requiresNetwork = false;
    };

    static constexpr std::chrono::seconds runBudget{30};
    static constexpr std::chrono::seconds pollInterval{15};

    BackgroundTaskScheduler(QSettings &settings, Clock &clock, QObject *parent = nullptr);

    // Wall time for the due dates (tests move it by hand) and whether the network is up.
    void setWallClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setNetworkAvailable(std::function<bool()> available) { m_networkAvailable = std::move(available); }
    QDateTime wallTime() const { return m_now(); }

    void registerTask(const QString &identifier, Conditions conditions, LaunchHandler handler);
    // Asks for a run at `earliestStart` or later; an unregistered task is kept until it registers.
    void submit(const QString &identifier, const QDateTime &earliestStart);
    // Starts looking for due tasks.
    void start();

    std::optional<QDateTime> dueDate(const QString &identifier) const;
    bool isRunning(const QString &identifier) const;
    // Launches every due task whose conditions hold; the poll calls it.
    void launchDueTasks();

signals:
    // A run ended; `success` is what its handler yielded.
    void taskCompleted(const QString &identifier, bool success);

private:
    struct Task
    {
        Conditions conditions;
        LaunchHandler handler;
        bool running = false;
    };

    QCoro::Task<void> launch(QString identifier);
    SettingsSideStore &dueDates() const;

    QSettings &m_settings;
    mutable SettingsSideStore *m_dueDates = nullptr;
    Clock &m_clock;
    std::function<QDateTime()> m_now;
    std::function<bool()> m_networkAvailable;
    std::map<QString, Task> m_tasks;
    TaskHandle m_poll;
};

} // namespace brevaro
