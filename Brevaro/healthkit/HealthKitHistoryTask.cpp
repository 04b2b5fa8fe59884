#include "healthkit/HealthKitHistoryTask.h"

#include "healthkit/HealthKitSyncTriggers.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

HealthKitHistoryTask::HealthKitHistoryTask(TorvaneStore &store, HealthKitSyncTriggers &triggers, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_triggers(triggers)
{
    connect(&m_triggers, &HealthKitSyncTriggers::historyWorkRequested, this, [this] { m_runsWithoutSession = 0; });
}

QCoro::Task<bool> HealthKitHistoryTask::run(std::stop_token stop)
{
    QPointer<HealthKitHistoryTask> self(this);
    const bool finished = co_await m_triggers.backgroundHistoryRefresh(std::move(stop));
    if (!self)
        co_return true;
    if (finished || m_store.user()) {
        m_runsWithoutSession = 0;
        co_return finished;
    }
    // Signed out: nothing comes of running again until somebody signs in and asks for history.
    co_return ++m_runsWithoutSession >= maxRunsWithoutSession;
}

} // namespace brevaro
