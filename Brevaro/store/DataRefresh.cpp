#include "api/APIClientRun.h"
#include "api/DataReloadBatch.h"
#include "async/Errors.h"
#include "store/RefreshLoaders.h"
#include "store/TorvaneStore.h"
#include "ui/AppLocale.h"

#include <QLocale>
#include <QTime>

namespace brevaro {

namespace {

QCoro::Task<void> reloadThrough(QPointer<TorvaneStore> self, std::stop_token stop, auto reload)
{
    // A store released while the refresh was pending publishes nothing.
    if (!self)
        co_return;
    co_await reload(*self, stop);
}

} // namespace

QCoro::Task<void> TorvaneStore::refreshData()
{
    QPointer<TorvaneStore> self(this);
    // Arguments of a coroutine called inside co_await are built beforehand: GCC 12 mishandles
    // temporaries converted there (they get destroyed twice).
    SingleFlight<void>::Operation reload = [self](std::stop_token stop) {
        return reloadThrough(self, stop, [](TorvaneStore &store, std::stop_token token) {
            return store.reloadAllData(token);
        });
    };
    co_await m_dataRefresh.run(std::move(reload));
}

QCoro::Task<void> TorvaneStore::reloadAllData(std::stop_token stop)
{
    QPointer<TorvaneStore> self(this);
    DataLoadToken token(*this);
    Q_EMIT dataReloadStarted();
    const RefreshRun run = RefreshRun::capture(*this);
    startDataMaintenance();

    std::vector<DataReloadBatch::Reload> loaders = refreshLoaders(run);
    co_await DataReloadBatch::run(m_refreshDeadline, refreshConcurrency, std::move(loaders), stop, *m_clock);

    if (!self || !isCurrent(run.generation, run.userID))
        throw CancelledError();
    configureAdventures();
    if (m_stories)
        m_stories->refresh(); // not awaited: the stories follow on their own
    publishWatchSnapshot();
    setStatus(QStringLiteral("Zuletzt aktualisiert ") + formatTime(QTime::currentTime(), TimeStyle::Shortened));
}

QCoro::Task<std::vector<ConnectorStatus>> TorvaneStore::connectorsReloadOperation()
{
    return apiClient().fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors"));
}

QCoro::Task<FitnessOverview> TorvaneStore::fitnessReloadOperation()
{
    const LeaderboardQuery leaderboard = leaderboardQuery();
    return apiClient().fetchFitness(leaderboard.period, leaderboard.groupID);
}

} // namespace brevaro
