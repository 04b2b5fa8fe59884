#include "store/RefreshLoaders.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace brevaro {

QString currentTimeZoneID()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

RefreshRun RefreshRun::capture(TorvaneStore &store)
{
    RefreshRun run;
    run.store = &store;
    run.generation = store.sessionGeneration();
    run.userID = store.currentUserID();
    run.client = store.apiClient();
    const LeaderboardQuery leaderboard = store.leaderboardQuery();
    run.leaderboardPeriod = leaderboard.period;
    run.leaderboardGroupID = leaderboard.groupID;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime monthAgo = now.addDays(-30);
    run.sleepTo = fromQDateTime(now);
    run.sleepFrom = fromQDateTime(monthAgo.isValid() ? monthAgo : now.addSecs(-2'592'000));
    run.timezone = currentTimeZoneID();
    return run;
}

void RefreshRun::ensureCurrent(const std::stop_token &stop) const
{
    if (stop.stop_requested() || !store || !store->isCurrent(generation, userID))
        throw CancelledError();
}

namespace {

template <class Result>
using Fetch = std::function<QCoro::Task<Result>(const APIClient &client, const RefreshRun &run)>;
template <class Result>
using Publish = std::function<void(TorvaneStore &store, Result result, const RefreshRun &run)>;
template <class Result>
using Check = std::function<void(const Result &result, const RefreshRun &run)>;

// The frame every loader shares: fetch, test the result still belongs to this run, publish once.
template <class Result>
QCoro::Task<void> load(RefreshRun run, std::stop_token stop, Fetch<Result> fetch, Check<Result> check,
                       Publish<Result> publish)
{
    APIClient client = run.client;
    client.stopToken = stop;
    Result result = co_await fetch(client, run);
    if (check)
        check(result, run);
    run.ensureCurrent(stop);
    publish(*run.store, std::move(result), run);
}

template <class Result>
DataReloadBatch::Reload loader(const RefreshRun &run, Fetch<Result> fetch, Publish<Result> publish,
                               Check<Result> check = {})
{
    return [run, fetch, publish, check](std::stop_token stop) {
        return load<Result>(run, stop, fetch, check, publish);
    };
}

// A list read whose answer replaces one published list as a whole.
template <class Element>
DataReloadBatch::Reload listLoader(const RefreshRun &run, QString path, QueryItems query,
                                   void (TorvaneStore::*setter)(std::vector<Element>))
{
    return loader<std::vector<Element>>(
        run,
        [path, query](const APIClient &client, const RefreshRun &) {
            return client.fetchArray<Element>(path, query);
        },
        [setter](TorvaneStore &store, std::vector<Element> list, const RefreshRun &) {
            (store.*setter)(std::move(list));
        });
}

QueryItems limit(int count)
{
    return {{QStringLiteral("limit"), QString::number(count)}};
}

// The server asks for a full Apple Health re-import through the connector list.
void applyResyncRule(TorvaneStore &store)
{
    if (HealthKitHooks *healthKit = store.healthKitHooks())
        healthKit->connectorsLoaded(store.connectors());
}

QCoro::Task<void> loadCoach(RefreshRun run, CoachHooks *coach, std::stop_token stop)
{
    if (!run.store || run.store->sessionGeneration() != run.generation)
        throw CancelledError();
    co_await coach->refreshCoach();
    if (!run.store || run.store->sessionGeneration() != run.generation || stop.stop_requested())
        throw CancelledError();
    coach->followActiveCoachJob();
}

} // namespace

std::vector<DataReloadBatch::Reload> refreshLoaders(const RefreshRun &run)
{
    std::vector<DataReloadBatch::Reload> loaders;
    loaders.push_back(loader<HealthSummary>(
        run, [](const APIClient &client, const RefreshRun &r) { return client.fetchSummary(r.timezone); },
        [](TorvaneStore &store, HealthSummary summary, const RefreshRun &) {
            store.setSummary(std::move(summary));
            store.publishWatchSnapshot();
        }));
    loaders.push_back(loader<SleepNights>(
        run,
        [](const APIClient &client, const RefreshRun &r) {
            return client.fetchSleepNights(r.sleepFrom, r.sleepTo, r.timezone);
        },
        [](TorvaneStore &store, SleepNights nights, const RefreshRun &) {
            store.setSleepNights(std::move(nights.nights));
        }));
    loaders.push_back(loader<FitnessOverview>(
        run,
        [](const APIClient &client, const RefreshRun &r) {
            return client.fetchFitness(r.leaderboardPeriod, r.leaderboardGroupID);
        },
        [](TorvaneStore &store, FitnessOverview fitness, const RefreshRun &r) {
            // An answer for a leaderboard the user has left is dropped without an error.
            if (store.leaderboardQuery() == LeaderboardQuery{r.leaderboardPeriod, r.leaderboardGroupID})
                store.setFitness(std::move(fitness));
        }));
    loaders.push_back(listLoader<MetricDefinition>(run, QStringLiteral("api/v1/definitions"), {},
                                                   &TorvaneStore::setDefinitions));
    loaders.push_back(listLoader<Measurement>(run, QStringLiteral("api/v1/measurements"), limit(1000),
                                              &TorvaneStore::setMeasurements));
    loaders.push_back(listLoader<Workout>(run, QStringLiteral("api/v1/workouts"),
                                          {{QStringLiteral("limit"), QStringLiteral("500")},
                                           {QStringLiteral("offset"), QStringLiteral("0")}},
                                          &TorvaneStore::setWorkouts));
    loaders.push_back(listLoader<DataRoute>(run, QStringLiteral("api/v1/routes"), {}, &TorvaneStore::setRoutes));
    loaders.push_back(loader<std::vector<ConnectorStatus>>(
        run,
        [](const APIClient &client, const RefreshRun &) {
            return client.fetchArray<ConnectorStatus>(QStringLiteral("api/v1/connectors"));
        },
        [](TorvaneStore &store, std::vector<ConnectorStatus> connectors, const RefreshRun &) {
            store.setConnectors(std::move(connectors));
            applyResyncRule(store);
        }));
    loaders.push_back(listLoader<ConsentStatus>(run, QStringLiteral("api/v1/consents"), {},
                                                &TorvaneStore::setConsents));
    loaders.push_back(loader<ProfileEnvelope>(
        run, [](const APIClient &client, const RefreshRun &) { return client.fetchProfile(); },
        [](TorvaneStore &store, ProfileEnvelope envelope, const RefreshRun &) {
            store.setUser(std::move(envelope.user));
            store.setProfile(std::move(envelope.profile));
            if (SleepAudioHooks *sleepAudio = store.sleepAudioHooks())
                sleepAudio->configureMonitor(store.profile());
            store.setOpenAIReady(envelope.openaiReady);
            store.setOpenAIModel(std::move(envelope.openaiModel));
        },
        // Another user's profile never replaces the signed-in one.
        [](const ProfileEnvelope &envelope, const RefreshRun &r) {
            if (!r.userID || envelope.user.id != *r.userID)
                throw CancelledError();
        }));
    loaders.push_back(loader<std::vector<NutritionEntry>>(
        run, [](const APIClient &client, const RefreshRun &) { return client.fetchNutrition(100); },
        [](TorvaneStore &store, std::vector<NutritionEntry> entries, const RefreshRun &) {
            if (NutritionHooks *nutrition = store.nutritionHooks())
                nutrition->publishNutritionEntries(std::move(entries));
        }));
    loaders.push_back(loader<std::vector<NutritionSummary>>(
        run, [](const APIClient &client, const RefreshRun &) { return client.fetchNutritionDaily(14); },
        [](TorvaneStore &store, std::vector<NutritionSummary> days, const RefreshRun &) {
            if (NutritionHooks *nutrition = store.nutritionHooks())
                nutrition->publishNutritionDaily(std::move(days));
        }));
    if (CalendarHooks *calendar = run.store ? run.store->calendarHooks() : nullptr) {
        for (DataReloadBatch::Reload &reload : calendar->dataLoaders())
            loaders.push_back(std::move(reload));
    }
    if (CoachHooks *coach = run.store ? run.store->coachHooks() : nullptr)
        loaders.push_back([run, coach](std::stop_token stop) { return loadCoach(run, coach, stop); });
    loaders.push_back(loader<CommunityOverview>(
        run, [](const APIClient &client, const RefreshRun &) { return client.fetchCommunity(); },
        [](TorvaneStore &store, CommunityOverview community, const RefreshRun &) {
            const QString theme = community.preferences.theme;
            store.setCommunity(std::move(community));
            store.settings().setValue(QLatin1String(TorvaneStore::themeKey), theme);
        }));
    if (CommunityHooks *community = run.store ? run.store->communityHooks() : nullptr) {
        for (DataReloadBatch::Reload &reload : community->dataLoaders())
            loaders.push_back(std::move(reload));
    }
    return loaders;
}

} // namespace brevaro
