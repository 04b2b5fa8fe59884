#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <stop_token>

namespace brevaro {

class HealthKitSyncTriggers;
class TorvaneStore;

// The work of the history background task, which the app shell's scheduler runs and submits again
// while the history is not finished. Without a session to restore it answers "finished" after a
// few runs instead of coming back forever; the next request for history work starts it afresh.
class HealthKitHistoryTask : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRunsWithoutSession = 3;

    HealthKitHistoryTask(TorvaneStore &store, HealthKitSyncTriggers &triggers, QObject *parent = nullptr);

    // True when no further run is needed.
    QCoro::Task<bool> run(std::stop_token stop = {});
    int runsWithoutSession() const { return m_runsWithoutSession; }

private:
    TorvaneStore &m_store;
    HealthKitSyncTriggers &m_triggers;
    int m_runsWithoutSession = 0;
};

} // namespace brevaro
