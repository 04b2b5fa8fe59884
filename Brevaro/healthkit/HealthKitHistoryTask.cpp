#include "healthkit/HealthKitHistoryTask.h"

#include "healthkit/HealthKitSyncTriggers.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

HealthKitHistoryTask::HealthKitHistoryTask(TorvaneStore &store, HealthKitSyncTriggers &triggers,
                                           BackgroundScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , wallClock([] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); })
    , m_store(store)
    , m_triggers(triggers)
    , m_scheduler(scheduler)
{
    connect(&m_store, &TorvaneStore::healthKitHistoryWorkRequested, this, &HealthKitHistoryTask::schedule);
}

void HealthKitHistoryTask::schedule()
{
    m_runsWithoutSession = 0;
    m_scheduler.submit(QString::fromLatin1(identifier), wallClock());
}

QCoro::Task<void> HealthKitHistoryTask::run()
{
    QPointer<HealthKitHistoryTask> self(this);
    const bool finished = co_await m_triggers.backgroundHistoryRefresh();
    if (!self)
        co_return;
    if (finished) {
        m_runsWithoutSession = 0;
        co_return;
    }
    if (!m_store.user()) {
        if (++m_runsWithoutSession >= maxRunsWithoutSession)
            co_return;
    } else {
        m_runsWithoutSession = 0;
    }
    m_scheduler.submit(QString::fromLatin1(identifier), wallClock() + retryDelay);
}

} // namespace brevaro
