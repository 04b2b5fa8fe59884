/*
 * Keeps registered tasks and their due dates, and runs due tasks in-process. Due dates are stored
 * as milliseconds since the epoch in the settings' side store, which dueDates() opens lazily and
 * fills once from old settings entries. start() runs a poll coroutine that calls launchDueTasks
 * every pollInterval. That call removes the due date of each task it launches, so one submit gives
 * one run. launch marks the task running, passes the handler a stop token tied to a runBudget
 * timer, and emits taskCompleted when the handler ends.
 */
#include "platform/BackgroundTaskScheduler.h"

#include "async/Errors.h"
#include "platform/SettingsSideStore.h"

#include <QPointer>

namespace brevaro {
namespace {

const QString dueGroup = QStringLiteral("brevaro.background-task-due");

QString dueKey(const QString &identifier)
{
    // For example, the identifier "sync" gives the key "brevaro.background-task-due/sync".
    return dueGroup + u'/' + identifier;
}

// Due dates an older version kept in the settings file move into the side store once.
void moveDueDatesFromSettings(QSettings &settings, SettingsSideStore &store)
{
    // All entries are read and the group closed before the store is written. Invalid dates are
    // dropped, and the old group is removed only after store.write(). An empty group returns
    // without writing or removing anything.
    settings.beginGroup(dueGroup);
    const QStringList identifiers = settings.childKeys();
    std::vector<std::pair<QString, QDateTime>> found;
    for (const QString &identifier : identifiers)
        found.emplace_back(identifier, settings.value(identifier).toDateTime());
    settings.endGroup();
    if (found.empty())
        return;
    for (const auto &[identifier, due] : found)
        if (due.isValid())
            store.setValue(dueKey(identifier), due.toMSecsSinceEpoch());
    store.write();
    settings.remove(dueGroup);
}

// Asks the run to stop once its budget is spent, unless it ended before.
QCoro::Task<void> expireAfter(Clock &clock, std::chrono::milliseconds budget, std::stop_token finished,
                              std::stop_source expire)
{
    // A CancelledError from the sleep is taken as the run having ended first, so expire is then
    // never requested.
    try {
        co_await clock.sleepFor(budget, finished);
    } catch (const CancelledError &) {
        co_return;
    }
    expire.request_stop();
}

} // namespace

BackgroundTaskScheduler::BackgroundTaskScheduler(QSettings &settings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
    , m_networkAvailable([] { return true; })
{
}

SettingsSideStore &BackgroundTaskScheduler::dueDates() const
{
    // Opened on the first call and cached in the mutable pointer, so const lookups such as dueDate
    // can open it too.
    if (!m_dueDates) {
        m_dueDates = &SettingsSideStore::of(m_settings);
        if (m_dueDates->firstUse(QStringLiteral("background-task-due")))
            moveDueDatesFromSettings(m_settings, *m_dueDates);
    }
    return *m_dueDates;
}

void BackgroundTaskScheduler::registerTask(const QString &identifier, Conditions conditions, LaunchHandler handler)
{
    // operator[] creates the entry or replaces the conditions and handler of an existing one,
    // keeping its running flag.
    Task &task = m_tasks[identifier];
    task.conditions = conditions;
    task.handler = std::move(handler);
}

void BackgroundTaskScheduler::submit(const QString &identifier, const QDateTime &earliestStart)
{
    // Overwrites any earlier request; only the instant is kept, and dueDate returns it in UTC.
    dueDates().setValue(dueKey(identifier), earliestStart.toMSecsSinceEpoch());
}

void BackgroundTaskScheduler::start()
{
    if (m_poll.isRunning())
        return;
    QPointer<BackgroundTaskScheduler> self(this);
    // The lambda holds only a QPointer, so the loop ends once the scheduler is gone; the first
    // check comes one interval after start, not at once.
    m_poll.start([self](std::stop_token stop) -> QCoro::Task<void> {
        while (self) {
            Clock &clock = self->m_clock;
            co_await clock.sleepFor(pollInterval, stop);
            if (!self)
                co_return;
            self->launchDueTasks();
        }
    });
}

std::optional<QDateTime> BackgroundTaskScheduler::dueDate(const QString &identifier) const
{
    const std::optional<qint64> ms = dueDates().value(dueKey(identifier));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

bool BackgroundTaskScheduler::isRunning(const QString &identifier) const
{
    const auto found = m_tasks.find(identifier);
    return found != m_tasks.end() && found->second.running;
}

void BackgroundTaskScheduler::launchDueTasks()
{
    // Read once per pass; a task due exactly now launches, since only a due date after now is
    // skipped.
    const QDateTime now = m_now();
    for (auto &[identifier, task] : m_tasks) {
        const auto due = dueDate(identifier);
        if (!due || *due > now || task.running)
            continue;
        // The due date is kept, so a task waiting for the network is tried again on the next poll.
        if (task.conditions.requiresNetwork && !m_networkAvailable())
            continue;
        // Removed before launching so the next poll does not launch it again; a submit made by the
        // handler sets a new date.
        dueDates().remove(dueKey(identifier));
        launch(identifier);
    }
}

QCoro::Task<void> BackgroundTaskScheduler::launch(QString identifier)
{
    QPointer<BackgroundTaskScheduler> self(this);
    // Used only before the first suspension; afterwards the entry is looked up again through self.
    // The handler is copied, so re-registering during a run does not affect it.
    Task &task = m_tasks[identifier];
    task.running = true;
    const LaunchHandler handler = task.handler;
    std::stop_source expire;
    std::stop_source finished;
    // If runBudget passes before the handler ends, the handler's token is stopped; stopping
    // finished ends the timer early.
    expireAfter(m_clock, runBudget, finished.get_token(), expire);
    bool success = false;
    // A registered but empty handler completes with false; an exception from the handler also
    // counts as failure.
    if (handler) {
        try {
            std::stop_token token = expire.get_token();
            const bool value = co_await handler(std::move(token));
            success = value;
        } catch (...) {
            success = false;
        }
    }
    finished.request_stop();
    if (!self)
        co_return;
    self->m_tasks[identifier].running = false;
    emit self->taskCompleted(identifier, success);
}

} // namespace brevaro
