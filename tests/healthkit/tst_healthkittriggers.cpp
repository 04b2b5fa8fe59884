#include "support/SyncFixture.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitHistoryTask.h"
#include "healthkit/HealthKitSyncTriggers.h"

#include <QTest>

#include <ctime>

using namespace brevaro;
using namespace brevaro::test;
using namespace std::chrono_literals;

namespace {

// Counts the runs by their bridge-client probe (one per run).
int runs(const SyncFixture &f)
{
    int count = 0;
    for (const auto &r : f.server.requests())
        if (r.path == u"/api/v1/bridge/queue" && r.query == u"limit=1")
            ++count;
    return count;
}

// Lets the event loop work without moving the clock.
void settle(const std::function<bool()> &done)
{
    QVERIFY(QTest::qWaitFor(done, 20'000));
}

void completeAllStreams(SyncFixture &f)
{
    auto settings = f.syncSettings();
    settings.setMigrated();
    for (const auto &stream : healthKitSyncStreamIDs())
        settings.setComplete(stream);
}

} // namespace

class HealthKitTriggersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneRunAtATime();
    void notMasterShowsTheStatus();
    void continuationOneSecondLater();
    void completeHistoryStartsNoContinuation();
    void failingRunIsQuietAndAsksForTheBackgroundTask();
    void changeNoticesJoinOneRun();
    void changeNoticeDuringAnotherRunSchedulesHistory();
    void startNoticeDisappears();
    void backgroundHistoryAnswers();
    void historyTaskGivesUpWithoutSession();
    void resetsOfTheSyncState();
    void pendingFullResyncStarts();
    void resumeAfterUnlock();
    void resumeAfterUnlockDoesNothing_data();
    void resumeAfterUnlockDoesNothing();
    void delayedRefresh_data();
    void delayedRefresh();
    void lateRunAfterSignOutChangesNothing();
};

void HealthKitTriggersTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void HealthKitTriggersTest::oneRunAtATime()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    auto first = triggers.runHealthKitSync();
    QVERIFY(f.store->healthKitSyncRunning());
    // The second returns at once, touching nothing.
    f.run(triggers.runHealthKitSync());
    QVERIFY(f.store->healthKitSyncRunning());
    f.run(std::move(first));
    QCOMPARE(runs(f), 1);
    triggers.cancelHealthKitContinuation();
}

void HealthKitTriggersTest::notMasterShowsTheStatus()
{
    SyncFixture f;
    HealthKitDevice other;
    other.deviceId = QStringLiteral("other");
    other.isMaster = true;
    f.store->setHealthKitDevices({other});
    f.run(f.bridge->triggers().runHealthKitSync());
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät"));
    QVERIFY(!f.store->healthKitSyncRunning());
    QCOMPARE(f.server.requests().size(), size_t(0));
}

void HealthKitTriggersTest::continuationOneSecondLater()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    awaitTask(triggers.startInteractiveSync());
    QVERIFY(!f.store->healthKitSyncRunning());
    QVERIFY(triggers.isContinuationPending());
    QCOMPARE(runs(f), 1);
    f.clock.advance(999ms);
    QTest::qWait(20);
    QCOMPARE(runs(f), 1);
    f.clock.advance(1ms);
    settle([&] { return runs(f) == 2 && !f.store->healthKitSyncRunning(); });
    // The continuation goes straight to history: no new recent window.
    QVERIFY(f.bridge->engine().recentPriorityCompleted);
    triggers.cancelHealthKitContinuation();
}

void HealthKitTriggersTest::completeHistoryStartsNoContinuation()
{
    SyncFixture f;
    completeAllStreams(f);
    awaitTask(f.bridge->triggers().startInteractiveSync());
    QVERIFY(!f.bridge->triggers().isContinuationPending());
    QVERIFY(!f.store->healthKitSyncRunning());
}

void HealthKitTriggersTest::failingRunIsQuietAndAsksForTheBackgroundTask()
{
    SyncFixture f;
    int scheduled = 0;
    QObject::connect(f.store.get(), &TorvaneStore::healthKitHistoryWorkRequested, [&] { ++scheduled; });
    completeAllStreams(f);
    f.store->setStatus(QStringLiteral("vorher"));
    f.bridgeServer.fault = [](const RecordedRequest &) { return BridgeFault::serverError; };
    f.run(f.bridge->triggers().runHealthKitSync());
    QCOMPARE(f.store->status(), QStringLiteral("vorher"));
    QVERIFY(!f.store->errorMessage().has_value() || f.store->errorMessage()->isEmpty());
    QCOMPARE(scheduled, 1);
    QVERIFY(!f.store->healthKitSyncRunning());
}

void HealthKitTriggersTest::changeNoticesJoinOneRun()
{
    SyncFixture f;
    completeAllStreams(f);
    auto &triggers = f.bridge->triggers();
    auto a = triggers.runObservedHealthKitSync();
    auto b = triggers.runObservedHealthKitSync();
    auto c = triggers.runObservedHealthKitSync();
    f.run(std::move(a));
    f.run(std::move(b));
    f.run(std::move(c));
    QCOMPARE(runs(f), 1);
}

void HealthKitTriggersTest::changeNoticeDuringAnotherRunSchedulesHistory()
{
    SyncFixture f;
    completeAllStreams(f);
    int scheduled = 0;
    QObject::connect(f.store.get(), &TorvaneStore::healthKitHistoryWorkRequested, [&] { ++scheduled; });
    auto &triggers = f.bridge->triggers();
    auto running = triggers.runHealthKitSync();
    f.run(triggers.runObservedHealthKitSync());
    QCOMPARE(scheduled, 1);
    f.run(std::move(running));
    QCOMPARE(runs(f), 1);
}

void HealthKitTriggersTest::startNoticeDisappears()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    triggers.showHealthSyncStarted();
    QCOMPARE(f.store->healthSyncNotice(), QStringLiteral("Health-Sync gestartet"));
    f.clock.advance(1000ms);
    QTest::qWait(5);
    // A second notice replaces the first; it goes 1.5 s after it was shown.
    triggers.showHealthSyncStarted();
    f.clock.advance(1000ms);
    QTest::qWait(5);
    QCOMPARE(f.store->healthSyncNotice(), QStringLiteral("Health-Sync gestartet"));
    f.clock.advance(500ms);
    settle([&] { return f.store->healthSyncNotice().isEmpty(); });
}

void HealthKitTriggersTest::backgroundHistoryAnswers()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    // Nothing pending: finished at once, without a request.
    QVERIFY(awaitTask(triggers.backgroundHistoryRefresh()));
    QCOMPARE(f.server.requests().size(), size_t(0));
    f.store->setIsDemoSession(true);
    QVERIFY(!awaitTask(triggers.backgroundHistoryRefresh()));
    f.store->setIsDemoSession(false);
    f.store->resetSessionState();
    QVERIFY(!awaitTask(triggers.backgroundHistoryRefresh()));
}

void HealthKitTriggersTest::historyTaskGivesUpWithoutSession()
{
    SyncFixture f;
    // The shell reaches the task through the store's hooks.
    HealthKitHooks &hooks = *f.store->healthKitHooks();
    f.syncSettings().setFullResyncPending(true);
    f.store->resetSessionState();
    // Not finished twice (the shell asks again), then it gives up.
    QVERIFY(!awaitTask(hooks.backgroundHistoryRefresh({})));
    QVERIFY(!awaitTask(hooks.backgroundHistoryRefresh({})));
    QVERIFY(awaitTask(hooks.backgroundHistoryRefresh({})));
    QCOMPARE(f.bridge->historyTask().runsWithoutSession(), HealthKitHistoryTask::maxRunsWithoutSession);
    // A later request for history work starts afresh.
    Q_EMIT f.store->healthKitHistoryWorkRequested();
    QCOMPARE(f.bridge->historyTask().runsWithoutSession(), 0);
    QVERIFY(!awaitTask(hooks.backgroundHistoryRefresh({})));

    // Signed in with the import pending: the background refresh syncs until it is done.
    f.signInOnMaster();
    completeAllStreams(f);
    f.syncSettings().setFullResyncPending(true);
    QVERIFY(f.run(hooks.backgroundHistoryRefresh({})));
    QCOMPARE(runs(f), 1);
    QVERIFY(!f.syncSettings().fullResyncPending());
    QCOMPARE(f.bridge->historyTask().runsWithoutSession(), 0);
}

void HealthKitTriggersTest::resetsOfTheSyncState()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    const QString prefix = HealthKitSyncSettings::streamPrefix(QStringLiteral("user-1"));
    const auto seed = [&] {
        auto s = f.syncSettings();
        s.setCursor(QStringLiteral("workouts:v1"), f.now);
        s.setCursor(QStringLiteral("nutrition:v1"), f.now);
        s.setComplete(QStringLiteral("nutrition:v1"));
        s.setRoundRobin(3);
        s.setRecentPriority(f.now);
        f.settings->setValue(HealthKitSyncSettings::streamPrefix(QStringLiteral("user-10")) + QStringLiteral("round-robin"), 4);
    };
    seed();
    triggers.requestHealthKitFullResync();
    QVERIFY(!f.syncSettings().cursor(QStringLiteral("nutrition:v1")));
    QCOMPARE(f.syncSettings().roundRobin(), 0);
    QVERIFY(!f.syncSettings().recentPriority());
    QVERIFY(f.syncSettings().fullResyncPending());
    QVERIFY(f.store->healthKitFullResyncRequired());
    QCOMPARE(f.settings->value(HealthKitSyncSettings::streamPrefix(QStringLiteral("user-10")) + QStringLiteral("round-robin")).toInt(), 4);
    Q_UNUSED(prefix)

    // A server token wipes once; the same token again only marks the import pending.
    seed();
    triggers.resetHealthKitSyncState(QStringLiteral("r-1"));
    QVERIFY(!f.syncSettings().cursor(QStringLiteral("workouts:v1")));
    seed();
    triggers.resetHealthKitSyncState(QStringLiteral("r-1"));
    QVERIFY(f.syncSettings().cursor(QStringLiteral("workouts:v1")));
    triggers.resetHealthKitSyncState(QString());
    QVERIFY(f.syncSettings().cursor(QStringLiteral("workouts:v1")));
    triggers.resetHealthKitSyncState(std::nullopt);
    QVERIFY(!f.syncSettings().cursor(QStringLiteral("workouts:v1")));
    QCOMPARE(f.settings->value(HealthKitSyncSettings::handledResyncKey(QStringLiteral("user-1"))).toString(),
             QStringLiteral("legacy-needs-resync"));

    // The catalog change resets four streams only.
    seed();
    triggers.resetHealthKitStreamsIfCatalogChanged();
    QVERIFY(!f.syncSettings().cursor(QStringLiteral("workouts:v1")));
    QVERIFY(f.syncSettings().cursor(QStringLiteral("nutrition:v1")));
    QVERIFY(f.syncSettings().isComplete(QStringLiteral("nutrition:v1")));
    QVERIFY(!f.syncSettings().recentPriority());
}

void HealthKitTriggersTest::pendingFullResyncStarts()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    // Nothing pending: nothing starts.
    awaitTask(triggers.startPendingFullResyncIfNeeded());
    QCOMPARE(runs(f), 0);
    // While an action runs, the flag stays for the next trigger.
    f.store->setHealthKitFullResyncRequired(true);
    f.store->setIsBusy(true);
    awaitTask(triggers.startPendingFullResyncIfNeeded());
    QVERIFY(f.store->healthKitFullResyncRequired());
    f.store->setIsBusy(false);
    // After a restart only the stored flag is left; it is enough.
    f.store->setHealthKitFullResyncRequired(false);
    f.syncSettings().setFullResyncPending(true);
    f.run(triggers.startPendingFullResyncIfNeeded());
    QCOMPARE(runs(f), 1);
    QVERIFY(!f.store->healthKitFullResyncRequired());
    triggers.cancelHealthKitContinuation();
}

void HealthKitTriggersTest::resumeAfterUnlock()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    // Not waiting: nothing at all.
    awaitTask(triggers.resumeHealthSyncAfterUnlock());
    QCOMPARE(f.server.requests().size(), size_t(0));
    f.store->setHealthKitWaitingForUnlock(true);
    f.run(triggers.resumeHealthSyncAfterUnlock());
    QVERIFY(!f.store->healthKitWaitingForUnlock());
    QCOMPARE(runs(f), 2); // the sleep import's client, then the sync's
    QCOMPARE(f.server.requestsTo("GET", QStringLiteral("/api/v1/sleep/nights")).size(), 1);
    triggers.cancelHealthKitContinuation();
}

void HealthKitTriggersTest::resumeAfterUnlockDoesNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("stillWaiting");
    QTest::newRow("demo session") << "demo" << true;
    QTest::newRow("not the master") << "other master" << false;
    QTest::newRow("a sync already running") << "running" << false;
}

// No sleep import, no sync and no start notice.
void HealthKitTriggersTest::resumeAfterUnlockDoesNothing()
{
    QFETCH(QString, situation);
    QFETCH(bool, stillWaiting);
    SyncFixture f;
    completeAllStreams(f);
    auto &triggers = f.bridge->triggers();
    f.store->setHealthKitWaitingForUnlock(true);
    std::optional<QCoro::Task<void>> running;
    if (situation == u"demo") {
        f.store->setIsDemoSession(true);
    } else if (situation == u"other master") {
        HealthKitDevice other;
        other.deviceId = QStringLiteral("other");
        other.isMaster = true;
        f.store->setHealthKitDevices({other});
    } else {
        running.emplace(triggers.runHealthKitSync());
    }
    f.run(triggers.resumeHealthSyncAfterUnlock());
    QCOMPARE(f.store->healthKitWaitingForUnlock(), stillWaiting);
    QVERIFY(f.store->healthSyncNotice().isEmpty());
    if (running) {
        // The sleep import ran; the sync is left to the run that was going.
        QCOMPARE(f.server.requestsTo("GET", QStringLiteral("/api/v1/sleep/nights")).size(), size_t(1));
        f.run(std::move(*running));
        QCOMPARE(runs(f), 2); // the running sync's client and the sleep import's
    } else {
        QCOMPARE(f.server.requests().size(), size_t(0));
    }
}

void HealthKitTriggersTest::delayedRefresh_data()
{
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("same session") << false;
    QTest::newRow("signed in again meanwhile") << true;
}

void HealthKitTriggersTest::delayedRefresh()
{
    QFETCH(bool, signInAgain);
    SyncFixture f;
    const auto summaries = [&] { return f.server.requestsTo("GET", QStringLiteral("/api/v1/summary")).size(); };
    f.bridge->triggers().startDelayedRefresh(f.store->sessionGeneration());
    f.clock.advance(7999ms);
    QTest::qWait(20);
    QCOMPARE(summaries(), size_t(0));
    if (signInAgain) {
        f.store->resetSessionState();
        f.signInOnMaster();
    }
    f.clock.advance(1ms);
    if (signInAgain) {
        QTest::qWait(50);
        QCOMPARE(summaries(), size_t(0));
    } else {
        settle([&] { return summaries() == 1; });
    }
}

void HealthKitTriggersTest::lateRunAfterSignOutChangesNothing()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    auto run = triggers.runHealthKitSync();
    f.store->resetSessionState();
    f.signInOnMaster(QStringLiteral("user-2"));
    f.run(std::move(run));
    QVERIFY(!f.store->healthKitSyncRunning());
    QVERIFY(!triggers.isContinuationPending());
    QVERIFY(!f.syncSettings(QStringLiteral("user-2")).fullResyncPending());
    QVERIFY(!f.syncSettings(QStringLiteral("user-2")).recentPriority());
}

QTEST_GUILESS_MAIN(HealthKitTriggersTest)
#include "tst_healthkittriggers.moc"
