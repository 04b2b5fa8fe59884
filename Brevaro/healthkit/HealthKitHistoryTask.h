#pragma once

#include "healthkit/BackgroundScheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace brevaro {

class HealthKitSyncTriggers;
class TorvaneStore;

// The history background task: submitted whenever older history remains, run by the system, and
// submitted again (60 seconds later at the earliest) while the work is not finished. Without a
// session to restore it gives up after a few runs instead of coming back forever; the next
// request for history work submits it afresh.
class HealthKitHistoryTask : public QObject
{
    Q_OBJECT

public:
    static constexpr auto identifier = "net.quellmark.torvane.healthkit-history";
    static constexpr std::chrono::seconds retryDelay{60};
    static constexpr int maxRunsWithoutSession = 3;

    HealthKitHistoryTask(TorvaneStore &store, HealthKitSyncTriggers &triggers, BackgroundScheduler &scheduler,
                         QObject *parent = nullptr);

    std::function<Timestamp()> wallClock;

    void schedule();
    // The system runs the task; returns when it has finished.
    QCoro::Task<void> run();
    int runsWithoutSession() const { return m_runsWithoutSession; }

private:
    TorvaneStore &m_store;
    HealthKitSyncTriggers &m_triggers;
    BackgroundScheduler &m_scheduler;
    int m_runsWithoutSession = 0;
};

} // namespace brevaro
