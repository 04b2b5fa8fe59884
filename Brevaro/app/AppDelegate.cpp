#include "app/AppDelegate.h"

#include <QPointer>

namespace brevaro {

AppDelegate::AppDelegate(BackgroundTaskScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

void AppDelegate::registerBackgroundTasks()
{
    QPointer<AppDelegate> self(this);
    m_scheduler.registerTask(QLatin1String(refreshTaskID), {}, [self](std::stop_token stop) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool success = co_await self->handleAppRefresh(std::move(stop));
        co_return success;
    });
    m_scheduler.registerTask(QLatin1String(historyTaskID), {.requiresNetwork = true},
                             [self](std::stop_token stop) -> QCoro::Task<bool> {
                                 if (!self)
                                     co_return true;
                                 const bool success = co_await self->handleHealthKitHistory(std::move(stop));
                                 co_return success;
                             });
    scheduleAppRefresh();
    scheduleHealthKitHistoryTask();
    m_scheduler.start();
}

void AppDelegate::scheduleAppRefresh()
{
    m_scheduler.submit(QLatin1String(refreshTaskID), m_scheduler.wallTime().addSecs(refreshDelay.count()));
}

void AppDelegate::scheduleHealthKitHistoryTask()
{
    m_scheduler.submit(QLatin1String(historyTaskID), m_scheduler.wallTime().addSecs(historyDelay.count()));
}

void AppDelegate::protectedDataDidBecomeAvailable()
{
    if (protectedHealthDataAvailable)
        protectedHealthDataAvailable();
}

QCoro::Task<bool> AppDelegate::handleAppRefresh(std::stop_token stop)
{
    // The next refresh is asked for before any work.
    scheduleAppRefresh();
    if (!backgroundRefresh)
        co_return false;
    TaskHook hook = backgroundRefresh;
    const bool success = co_await hook(std::move(stop));
    co_return success;
}

QCoro::Task<bool> AppDelegate::handleHealthKitHistory(std::stop_token stop)
{
    QPointer<AppDelegate> self(this);
    bool finished = false;
    if (backgroundHistoryRefresh) {
        TaskHook hook = backgroundHistoryRefresh;
        try {
            const bool value = co_await hook(std::move(stop));
            finished = value;
        } catch (...) {
            finished = false;
        }
    }
    // Not finished (or stopped by the budget): another run, 60 seconds later at the earliest.
    if (!finished && self)
        self->scheduleHealthKitHistoryTask();
    co_return true;
}

QCoro::Task<AppDelegate::FetchResult> AppDelegate::handleRemoteNotification(QVariantMap userInfo)
{
    const QVariant kind = userInfo.value(QStringLiteral("kind"));
    const bool dataChanged = kind.typeId() == QMetaType::QString && kind.toString() == u"health_data_changed";
    if (!dataChanged || !remoteDataRefresh)
        co_return FetchResult::noData;
    auto hook = remoteDataRefresh;
    const bool refreshed = co_await hook();
    co_return refreshed ? FetchResult::newData : FetchResult::failed;
}

QString AppDelegate::deviceTokenHex(const QByteArray &token)
{
    return QString::fromLatin1(token.toHex());
}

} // namespace brevaro
