#include "app/AppDelegate.h"

#include "async/Errors.h"

#include <QPointer>

namespace brevaro {
namespace {

QString dueKey(const QString &taskID)
{
    return QStringLiteral("brevaro.background-task-due/") + taskID;
}

// Asks the run to stop once its budget is spent, unless it ended before.
QCoro::Task<void> expireAfter(Clock &clock, std::chrono::milliseconds budget, std::stop_token finished,
                              std::stop_source expire)
{
    try {
        co_await clock.sleepFor(budget, finished);
    } catch (const CancelledError &) {
        co_return;
    }
    expire.request_stop();
}

} // namespace

AppDelegate::AppDelegate(QSettings &settings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
    , m_networkAvailable([] { return true; })
{
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &AppDelegate::launchDueTasks);
}

void AppDelegate::registerBackgroundTasks()
{
    scheduleAppRefresh();
    scheduleHealthKitHistoryTask();
    m_poll.start();
}

void AppDelegate::schedule(const char *taskID, std::chrono::seconds delay)
{
    m_settings.setValue(dueKey(QLatin1String(taskID)), m_now().addSecs(delay.count()));
}

void AppDelegate::scheduleAppRefresh()
{
    schedule(refreshTaskID, refreshDelay);
}

void AppDelegate::scheduleHealthKitHistoryTask()
{
    schedule(historyTaskID, historyDelay);
}

std::optional<QDateTime> AppDelegate::dueDate(const char *taskID) const
{
    const QVariant value = m_settings.value(dueKey(QLatin1String(taskID)));
    if (!value.isValid())
        return std::nullopt;
    return value.toDateTime();
}

bool AppDelegate::isRunning(const char *taskID) const
{
    const auto found = m_running.find(QLatin1String(taskID));
    return found != m_running.end() && found->second;
}

void AppDelegate::protectedDataDidBecomeAvailable()
{
    if (protectedHealthDataAvailable)
        protectedHealthDataAvailable();
}

void AppDelegate::launchDueTasks()
{
    const QDateTime now = m_now();
    for (const char *taskID : {refreshTaskID, historyTaskID}) {
        const auto due = dueDate(taskID);
        if (!due || *due > now || isRunning(taskID))
            continue;
        if (QLatin1String(taskID) == QLatin1String(historyTaskID) && !m_networkAvailable())
            continue;
        m_settings.remove(dueKey(QLatin1String(taskID)));
        runTask(QLatin1String(taskID));
    }
}

QCoro::Task<void> AppDelegate::runTask(QString taskID)
{
    QPointer<AppDelegate> self(this);
    const bool refresh = taskID == QLatin1String(refreshTaskID);
    // The refresh schedules its next run before any work; the history task only when asked again.
    if (refresh)
        scheduleAppRefresh();
    TaskHook hook = refresh ? backgroundRefresh : backgroundHistoryRefresh;
    m_running[taskID] = true;
    std::stop_source expire;
    std::stop_source finished;
    expireAfter(m_clock, runBudget, finished.get_token(), expire);
    bool result = false;
    if (hook) {
        try {
            std::stop_token token = expire.get_token();
            const bool value = co_await hook(std::move(token));
            result = value;
        } catch (...) {
            result = false;
        }
    }
    finished.request_stop();
    if (!self)
        co_return;
    m_running[taskID] = false;
    if (refresh) {
        emit taskCompleted(taskID, result);
        co_return;
    }
    if (!result)
        scheduleHealthKitHistoryTask();
    emit taskCompleted(taskID, true);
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
