// The single-flight data refresh and its loaders, against the fake server.

#include "support/StoreFixture.h"

#include "api/APIClientError.h"
#include "async/Clock.h"
#include "async/Errors.h"
#include "model/ConnectorRecords.h"
#include "support/AwaitTask.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace brevaro::test {

namespace {

// The answer delay used for the slow routes below, long enough that those requests stay pending
// while the test acts.
const auto slow = 5s;

// Awaits a refresh and reports how it ended, so tests can compare outcomes.
QString outcomeOf(QCoro::Task<void> task)
{
    // Any other exception leaves outcomeOf unhandled, so an unexpected error type fails the test
    // instead of being compared.
    try {
        awaitTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const CancelledError &) {
        return QStringLiteral("cancelled");
    } catch (const TimedOutError &) {
        return QStringLiteral("timed out");
    } catch (const APIClientError &error) {
        // For example, a 500 answer from the summary reads as "server 500".
        return QStringLiteral("server %1").arg(error.status());
    }
}

// Builds count default-constructed elements. When T has an id member, checked by the requires
// expression, ids become "0" to "count-1"; numbered<Measurement>(3) gives "0", "1", "2". Types
// without an id stay at their defaults.
template <class T>
std::vector<T> numbered(int count)
{
    std::vector<T> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if constexpr (requires { list[0].id; })
            list[std::size_t(i)].id = QString::number(i);
    }
    return list;
}

} // namespace

// Tests refreshData against the fake server: which reads it sends, how concurrent calls share one
// run, the deadline, and how answers for an ended session or another user are dropped.
class DataRefresh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A full refresh sends each path in refreshPaths exactly once, sends nothing else, and sends
    // every request with the session's bearer token.
    void fullRefreshSendsEveryRead()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        CommunityOverview community;
        community.preferences.theme = QStringLiteral("dark");
        f.server.on("GET", QStringLiteral("api/v1/community"), jsonAnswer(community));
        int reloadStarted = 0;
        // Counts dataReloadStarted, which a single refresh must emit exactly once.
        QObject::connect(f.store.get(), &TorvaneStore::dataReloadStarted, [&] { ++reloadStarted; });

        QCOMPARE(outcomeOf(f.store->refreshData()), QStringLiteral("ok"));

        QVERIFY(f.store->status().startsWith(QStringLiteral("Zuletzt aktualisiert ")));
        QCOMPARE(reloadStarted, 1);
        QVERIFY(f.store->activeDataLoads().isEmpty());
        QVERIFY(!f.store->isRefreshing());
        QCOMPARE(f.store->openAIModel(), QStringLiteral("gpt-test"));
        // The theme from the community preferences is written to the local settings during the
        // refresh.
        QCOMPARE(f.settings->value(QStringLiteral("brevaro-theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(f.server.requests().size(), std::size_t(refreshPaths.size()));
        for (const QString &path : refreshPaths)
            QCOMPARE(f.requestCount("GET", path), 1);
        for (const auto &request : f.server.requests())
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));

        // Reads the query items of the first request sent to a path, in the order they were sent.
        const auto query = [&](const QString &path) { return f.server.requestsTo("GET", path).front().queryItems(); };
        using Items = QList<QPair<QString, QString>>;
        QCOMPARE(query(QStringLiteral("api/v1/measurements")), (Items{{"limit", "1000"}}));
        QCOMPARE(query(QStringLiteral("api/v1/workouts")), (Items{{"limit", "500"}, {"offset", "0"}}));
        QCOMPARE(query(QStringLiteral("api/v1/nutrition")), (Items{{"limit", "100"}}));
        QCOMPARE(query(QStringLiteral("api/v1/fitness")), (Items{{"period", "month"}}));
        const Items sleep = query(QStringLiteral("api/v1/sleep/nights"));
        QCOMPARE(sleep.size(), 3);
        QCOMPARE(sleep[0].first, QStringLiteral("from"));
        QCOMPARE(sleep[1].first, QStringLiteral("to"));
        const QDateTime from = QDateTime::fromString(sleep[0].second, Qt::ISODate);
        const QDateTime to = QDateTime::fromString(sleep[1].second, Qt::ISODate);
        // The sleep window is checked only as roughly one month, allowing 29 to 31 days between
        // from and to.
        QVERIFY(from.daysTo(to) >= 29 && from.daysTo(to) <= 31);
    }

    // Stories and the watch follow only a refresh that succeeded for the same session and user.
    void laterFeaturesFollowASuccessfulRefresh_data()
    {
        QTest::addColumn<int>("groupsStatus");
        QTest::addColumn<int>("storyRuns");
        QTest::addColumn<int>("snapshots"); // the summary's own, plus the one after success
        // When the groups loader fails, stories never run and only the summary's own watch
        // snapshot is published. Success adds a second snapshot.
        QTest::newRow("success") << 200 << 1 << 2;
        QTest::newRow("a loader fails") << 500 << 0 << 1;
    }
    void laterFeaturesFollowASuccessfulRefresh()
    {
        QFETCH(int, groupsStatus);
        QFETCH(int, storyRuns);
        QFETCH(int, snapshots);
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        if (groupsStatus != 200)
            f.server.on("GET", QStringLiteral("api/v1/groups"), FakeAnswer::json(groupsStatus, "{}"));
        QStringList storyAccounts;
        int storyRefreshes = 0;
        int published = 0;
        std::optional<UserProfile> monitorProfile;
        // Stories are configured with the session's client, checked through its token, and with
        // the user's id.
        f.stories().configure = [&](const APIClient &client, const QString &accountID) {
            QCOMPARE(client.token, QStringLiteral("tok-1"));
            storyAccounts.append(accountID);
        };
        f.stories().refresh = [&]() -> QCoro::Task<void> {
            ++storyRefreshes;
            co_return;
        };
        f.watch().publishWatchSnapshot = [&] { ++published; };
        f.sleepAudio().configureMonitor = [&](const UserProfile &profile) { monitorProfile = profile; };

        outcomeOf(f.store->refreshData());
        QCOMPARE(storyAccounts, storyRuns ? QStringList{"user-1"} : QStringList{});
        QCOMPARE(storyRefreshes, storyRuns);
        QCOMPARE(published, snapshots);
        // The sleep monitor gets a profile in both rows, even when a loader failed.
        QVERIFY(monitorProfile);
    }

    // A burst of callers costs one run, and all of them get its outcome.
    void runningRefreshIsJoined_data()
    {
        QTest::addColumn<int>("summaryStatus");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("success") << 200 << "ok";
        QTest::newRow("failure") << 500 << "server 500";
    }
    void runningRefreshIsJoined()
    {
        QFETCH(int, summaryStatus);
        QFETCH(QString, outcome);
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        if (summaryStatus != 200)
            f.server.on("GET", QStringLiteral("api/v1/summary"), FakeAnswer::json(summaryStatus, "{}"));
        f.store->setStatus(QStringLiteral("vorher"));

        // Both calls are made before either is awaited, so the second joins the run the first
        // started. Both get the same outcome, and only one summary request is sent.
        auto first = f.store->refreshData();
        auto second = f.store->refreshData();
        QCOMPARE(outcomeOf(std::move(second)), outcome);
        QCOMPARE(outcomeOf(std::move(first)), outcome);
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), 1);
        if (summaryStatus != 200) {
            // A failed run leaves the status line alone, but keeps what the other loaders brought.
            QCOMPARE(f.store->status(), QStringLiteral("vorher"));
            QCOMPARE(f.store->openAIModel(), QStringLiteral("gpt-test"));
        }
        // The next call after the end starts a new run.
        QCOMPARE(outcomeOf(f.store->refreshData()), outcome);
        // One summary request from the joined run plus one from the new run.
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), 1 + 1);
    }

    void atMostSixLoadersAtOnce()
    {
        ManualClock clock;
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        for (const QString &path : refreshPaths)
            f.server.on("GET", path, FakeAnswer::json(200, "[]").after(slow));
        // The store takes its time from the manual clock, so the deadline passes only when the
        // test advances that clock.
        f.store->setClock(clock);

        auto refresh = f.store->refreshData();
        // All reads are delayed, and the check after a 100 ms wait shows that no seventh request
        // starts while six are pending.
        QVERIFY(f.server.waitForRequests(6));
        QTest::qWait(100);
        QCOMPARE(f.server.requests().size(), std::size_t(6));
        // The deadline ends the run; nothing was left running.
        clock.advance(f.store->refreshDeadline());
        QCOMPARE(outcomeOf(std::move(refresh)), QStringLiteral("timed out"));
        QCOMPARE(f.server.requests().size(), std::size_t(6));
        QVERIFY(f.store->activeDataLoads().isEmpty());
    }

    // A loader still running at the deadline is dropped; what the others brought stays.
    void deadlineDropsTheLateLoader()
    {
        ManualClock clock;
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.server.on("GET", QStringLiteral("api/v1/summary"), jsonAnswer(HealthSummary{}).after(slow));
        f.store->setClock(clock);
        // A 2 s deadline, with the summary as the only slow loader.
        f.store->setRefreshDeadline(2s);
        f.store->setStatus(QStringLiteral("vorher"));

        auto refresh = f.store->refreshData();
        // Waits until the groups and the profile model have arrived before the deadline passes.
        QVERIFY(QTest::qWaitFor([&] { return f.community().groups.has_value() && !f.store->openAIModel().isEmpty(); }));
        clock.advance(2s);
        QCOMPARE(outcomeOf(std::move(refresh)), QStringLiteral("timed out"));
        // On the timeout the summary is never set, the groups that did arrive stay, and the status
        // is not changed.
        QVERIFY(!f.store->summary());
        QVERIFY(f.community().groups);
        QCOMPARE(f.store->status(), QStringLiteral("vorher"));
    }

    void signOutDropsTheRunningRefresh()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.server.on("GET", QStringLiteral("api/v1/measurements"),
                    FakeAnswer::json(200, json::encode(numbered<Measurement>(3))).after(slow));
        auto refresh = f.store->refreshData();
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", QStringLiteral("api/v1/measurements")) == 1; }));
        // A reset while measurements are pending cancels the refresh and drops their late answer.
        f.store->resetSessionState();

        QCOMPARE(outcomeOf(std::move(refresh)), QStringLiteral("cancelled"));
        QVERIFY(f.store->measurements().empty());
        QVERIFY(f.store->activeDataLoads().isEmpty());
        // The next refresh is a run of its own.
        QVERIFY(!f.store->isRefreshing());
        f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(200, "[]"));
        auto next = f.store->refreshData();
        QVERIFY(f.store->isRefreshing());
        outcomeOf(std::move(next));
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), 2);
    }

    // Answers that arrive after the signed-in user changed never reach the new user's state.
    void resultsOfAnotherUserAreDropped()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.server.on("GET", QStringLiteral("api/v1/measurements"),
                    FakeAnswer::json(200, json::encode(numbered<Measurement>(3))).after(lateAnswer));
        auto refresh = f.store->refreshData();
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", QStringLiteral("api/v1/measurements")) == 1; }));
        // Switching to another user while measurements are pending cancels the run, and no
        // "Zuletzt" status is written.
        f.store->setUser(testUser(QStringLiteral("user-2")));

        QCOMPARE(outcomeOf(std::move(refresh)), QStringLiteral("cancelled"));
        QVERIFY(f.store->measurements().empty());
        QVERIFY(!f.store->status().startsWith(QStringLiteral("Zuletzt")));
    }

    void profileOfAnotherUserIsNotPublished()
    {
        StoreFixture f;
        f.signIn();
        // The served profile belongs to user-9 while user-1 is signed in. The refresh is
        // cancelled, the user is kept, and no model is published.
        f.serveRefresh(QStringLiteral("user-9"));
        QCOMPARE(outcomeOf(f.store->refreshData()), QStringLiteral("cancelled"));
        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
        QVERIFY(f.store->openAIModel().isEmpty());
    }

    void noUserNeverPublishesAProfile()
    {
        // Without a signed-in user the refresh is cancelled, and the status stays at "Bereit".
        StoreFixture f;
        f.serveRefresh();
        QCOMPARE(outcomeOf(f.store->refreshData()), QStringLiteral("cancelled"));
        QVERIFY(!f.store->user());
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
    }

    void fitnessForALeftLeaderboardIsDropped()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.server.on("GET", QStringLiteral("api/v1/fitness"), jsonAnswer(FitnessOverview{}).after(lateAnswer));
        // Holds a reference to the chosen leaderboard so the test can change its period while the
        // fitness request is in flight.
        LeaderboardQuery &chosen = f.community().leaderboard;
        auto refresh = f.store->refreshData();
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", QStringLiteral("api/v1/fitness")) == 1; }));
        // The period changes after the request was sent. The refresh still succeeds, but the
        // fitness answer no longer matches the choice and is dropped.
        chosen.period = QStringLiteral("week");
        QCOMPARE(outcomeOf(std::move(refresh)), QStringLiteral("ok"));
        QVERIFY(!f.store->fitness());
    }

    // The health bridge decides on a re-import; the store hands it every loaded connector list.
    void connectorsReachTheHealthBridge()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        // A connector in the needs_resync state with resync id "r2", which must reach the health
        // bridge unchanged.
        ConnectorStatus appleHealth;
        appleHealth.name = QStringLiteral("apple_health");
        appleHealth.state = QStringLiteral("needs_resync");
        appleHealth.resyncId = QStringLiteral("r2");
        f.server.on("GET", QStringLiteral("api/v1/connectors"), jsonAnswer(std::vector{appleHealth}));
        std::vector<std::vector<ConnectorStatus>> seen;
        f.healthKit().connectorsLoaded = [&](const std::vector<ConnectorStatus> &connectors) {
            seen.push_back(connectors);
        };
        QCOMPARE(outcomeOf(f.store->refreshData()), QStringLiteral("ok"));
        QCOMPARE(outcomeOf(f.store->refreshData()), QStringLiteral("ok"));
        // The bridge receives the connector list once per refresh, and the last list equals the
        // one the store holds.
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen.back(), f.store->connectors());
        QCOMPARE(seen.back().at(0).resyncId, std::optional<QString>(QStringLiteral("r2")));
    }

    // Large answers land in one publication per field, not one per element.
    void largeAnswersArePublishedOncePerField()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        SleepNights nights;
        nights.nights.resize(30);
        f.server.on("GET", QStringLiteral("api/v1/measurements"), jsonAnswer(numbered<Measurement>(1000)));
        f.server.on("GET", QStringLiteral("api/v1/workouts"), jsonAnswer(numbered<Workout>(500)));
        f.server.on("GET", QStringLiteral("api/v1/sleep/nights"), jsonAnswer(nights));
        // Spies count the change signals, and each field must be published once however many
        // elements it holds.
        QSignalSpy measurements(f.store.get(), &TorvaneStore::measurementsChanged);
        QSignalSpy workouts(f.store.get(), &TorvaneStore::workoutsChanged);
        QSignalSpy sleep(f.store.get(), &TorvaneStore::sleepNightsChanged);

        QCOMPARE(outcomeOf(f.store->refreshData()), QStringLiteral("ok"));
        QCOMPARE(measurements.count(), 1);
        QCOMPARE(workouts.count(), 1);
        QCOMPARE(sleep.count(), 1);
        QCOMPARE(f.store->measurements().size(), std::size_t(1000));
        QCOMPARE(f.store->workouts().size(), std::size_t(500));
        QCOMPARE(f.store->sleepNights().size(), std::size_t(30));
    }

    void coachFollowsItsJobAfterItsRefresh_data()
    {
        QTest::addColumn<bool>("refreshFails");
        QTest::newRow("refreshed") << false;
        QTest::newRow("failed") << true;
    }
    // The coach's part of the refresh: its own refresh, then it follows a job still running.
    void coachFollowsItsJobAfterItsRefresh()
    {
        QFETCH(bool, refreshFails);
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        int followed = 0;
        // The coach's refresh either succeeds or throws a 503. A failure becomes the refresh's
        // outcome, and followActiveCoachJob is then never called.
        f.coach().refreshCoach = [refreshFails]() -> QCoro::Task<void> {
            if (refreshFails)
                throw APIClientError::server(503, QStringLiteral("Coach nicht bereit"));
            co_return;
        };
        f.coach().followActiveCoachJob = [&] { ++followed; };
        QCOMPARE(outcomeOf(f.store->refreshData()), refreshFails ? QStringLiteral("server 503") : QStringLiteral("ok"));
        QCOMPARE(followed, refreshFails ? 0 : 1);
    }

    void idleRefreshFailureIsQuiet()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.server.on("GET", QStringLiteral("api/v1/groups"), FakeAnswer::json(500, "{}"));
        // The idle refresh keeps failures quiet: a failing loader gives a deferral status and no
        // error message.
        awaitTask(f.store->refreshDataIfIdle());
        QCOMPARE(f.store->status(), QStringLiteral("Hintergrundaktualisierung wird später fortgesetzt"));
        QVERIFY(!f.store->errorMessage());
    }
};

BREVARO_TEST_GUILESS_MAIN(DataRefresh)

} // namespace brevaro::test

#include "tst_datarefresh.moc"
