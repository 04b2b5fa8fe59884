#include "support/SyncFixture.h"

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitHistoryTask.h"
#include "healthkit/HealthKitSyncTriggers.h"
#include "async/OneShotEvent.h"
#include "support/Literals.h"
#include "support/TestTime.h"
#include "support/TestMain.h"

#include <QTest>
#include <QTimer>

#include <ctime>

namespace brevaro::test {

namespace {

const QString syncPath = QStringLiteral("api/v1/sync/refresh");
const QString summaryPath = QStringLiteral("api/v1/summary");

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

// Passes every wait on the store's clock, then waits for `done`. What a passed wait starts is
// looked at only once the event loop has resumed it.
void settleOnClock(SyncFixture &f, const std::function<bool()> &done)
{
    settle([&] {
        if (f.clock.sleeperCount() == 0)
            return done();
        f.clock.advance(1s);
        return false;
    });
}

// Nothing runs and no notice waits for its run.
bool quiet(SyncFixture &f)
{
    return !f.bridge->state().healthKitSyncRunning() && !f.bridge->triggers().isObservedRunPending();
}

// Everything that could still follow has had its time: nothing is left to run or to wait for.
void settleAll(SyncFixture &f)
{
    settleOnClock(f, [&] { return quiet(f); });
}

// Lets `span` pass on the store's clock, five seconds at a time, what each step starts done before
// the next.
void passOnClock(SyncFixture &f, std::chrono::seconds span)
{
    const auto end = f.clock.now() + span;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!quiet(f))
                return false;
            if (f.clock.now() >= end)
                return true;
            f.clock.advance(5s);
            return false;
        },
        60'000));
}

// Every answer of the server's bridge waits until `release` is set.
void holdBridgeAnswers(SyncFixture &f, const std::shared_ptr<OneShotEvent> &release)
{
    BridgeServer *bridge = &f.bridgeServer;
    f.server.responder = [bridge, release](const RecordedRequest &request) -> std::optional<FakeAnswer> {
        std::optional<FakeAnswer> answer = bridge->answer(request);
        if (answer && !release->isSet())
            return answer->heldUntil(release);
        return answer;
    };
}

// The checks of a change notice (the session's restore first) end only when no run goes.
void holdChecksUntilNoRunGoes(SyncFixture &f)
{
    HealthKitState *state = &f.bridge->state();
    f.sessionHooks().restoreSessionForBackground = [state]() -> QCoro::Task<bool> {
        while (state->healthKitSyncRunning()) {
            OneShotEvent changed;
            QObject::connect(state, &HealthKitState::healthKitSyncRunningChanged, state, [changed]() mutable { changed.set(); },
                             Qt::SingleShotConnection);
            co_await changed;
        }
        co_return true;
    };
}

QByteArray connectorsBody(const QList<std::tuple<QString, QString, QString, QString>> &entries)
{
    std::vector<ConnectorStatus> list;
    for (const auto &[name, state, detail, resyncId] : entries) {
        ConnectorStatus connector;
        connector.name = name;
        connector.state = state;
        connector.detail = detail;
        if (!resyncId.isEmpty())
            connector.resyncId = resyncId;
        list.push_back(connector);
    }
    return json::encode(list);
}

void completeAllStreams(SyncFixture &f)
{
    auto settings = f.syncSettings();
    settings.setMigrated();
    for (const auto &stream : healthKitSyncStreamIDs())
        settings.setComplete(stream);
}

// Another device of the account is the master: no sync starts here.
void otherMaster(SyncFixture &f)
{
    HealthKitDevice other;
    other.deviceId = QStringLiteral("other");
    other.isMaster = true;
    f.bridge->state().setHealthKitDevices({other});
}

// Everything but one type is released: the access is still to be asked for.
void oneTypeUnanswered(SyncFixture &f)
{
    const QString type = f.health.store->types().allIdentifiers().first();
    f.health.store->setAuthorization(type, HealthAuthorizationStatus::notDetermined,
                                     HealthAuthorizationStatus::notDetermined);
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
    void changeNoticesDuringARunBringOneMoreRun_data();
    void changeNoticesDuringARunBringOneMoreRun();
    void noticeAfterTheRunJoiningChecksIsRead();
    void ownWritesBringNoRun_data();
    void ownWritesBringNoRun();
    void startNoticeDisappears();
    void backgroundHistoryAnswers();
    void historyTaskGivesUpWithoutSession();
    void resetsOfTheSyncState();
    void pendingFullResyncStarts();
    void connectorResyncRule_data();
    void connectorResyncRule();
    void resumeAfterUnlock();
    void resumeAfterUnlockDoesNothing_data();
    void resumeAfterUnlockDoesNothing();
    void delayedRefresh_data();
    void delayedRefresh();
    void lateRunAfterSignOutChangesNothing();
    // The refreshes around the sync: window activation, sign-in and the background task.
    void foregroundStartsTheSync();
    void secondActivationReturnsAtOnce();
    void busyStoreSkipsOnlyTheDataRefresh();
    void signOutEndsTheForegroundRefresh();
    void settingsReview_data();
    void settingsReview();
    void backgroundNeedsARealSession_data();
    void backgroundNeedsARealSession();
    void backgroundSyncsUntilTheReimportIsDone();
    void failingStepsReleaseTheirFlags();
    void stoppedBackgroundWorkStillRefreshes();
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
    QVERIFY(f.bridge->state().healthKitSyncRunning());
    // The second returns at once, touching nothing.
    f.run(triggers.runHealthKitSync());
    QVERIFY(f.bridge->state().healthKitSyncRunning());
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
    f.bridge->state().setHealthKitDevices({other});
    f.run(f.bridge->triggers().runHealthKitSync());
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Sync erfolgt auf dem ausgewählten Master-Gerät"));
    QVERIFY(!f.bridge->state().healthKitSyncRunning());
    QCOMPARE(f.server.requests().size(), size_t(0));
}

void HealthKitTriggersTest::continuationOneSecondLater()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    awaitTask(triggers.startInteractiveSync());
    QVERIFY(!f.bridge->state().healthKitSyncRunning());
    QVERIFY(triggers.isContinuationPending());
    QCOMPARE(runs(f), 1);
    f.clock.advance(999ms);
    QTest::qWait(20);
    QCOMPARE(runs(f), 1);
    f.clock.advance(1ms);
    settle([&] { return runs(f) == 2 && !f.bridge->state().healthKitSyncRunning(); });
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
    QVERIFY(!f.bridge->state().healthKitSyncRunning());
}

void HealthKitTriggersTest::failingRunIsQuietAndAsksForTheBackgroundTask()
{
    SyncFixture f;
    int scheduled = 0;
    QObject::connect(&f.bridge->triggers(), &HealthKitSyncTriggers::historyWorkRequested, [&] { ++scheduled; });
    completeAllStreams(f);
    f.store->setStatus(QStringLiteral("vorher"));
    f.bridgeServer.fault = [](const RecordedRequest &) { return BridgeFault::serverError; };
    f.run(f.bridge->triggers().runHealthKitSync());
    QCOMPARE(f.store->status(), QStringLiteral("vorher"));
    QVERIFY(!f.store->errorMessage().has_value() || f.store->errorMessage()->isEmpty());
    QCOMPARE(scheduled, 1);
    QVERIFY(!f.bridge->state().healthKitSyncRunning());
}

// Three notices: the first starts the run, the other two come while it goes. That one run is all
// there is, also once everything that could follow has had its time, and every notice returns
// when it has ended.
void HealthKitTriggersTest::changeNoticesJoinOneRun()
{
    SyncFixture f;
    completeAllStreams(f);
    auto &triggers = f.bridge->triggers();
    const auto release = std::make_shared<OneShotEvent>();
    holdBridgeAnswers(f, release);
    int returned = 0;
    const auto notice = [&]() -> QCoro::Task<void> {
        co_await triggers.runObservedHealthKitSync();
        ++returned;
    };
    std::vector<QCoro::Task<void>> notices;
    notices.push_back(notice());
    settle([&] { return runs(f) == 1; });
    QVERIFY(f.bridge->state().healthKitSyncRunning());
    notices.push_back(notice());
    notices.push_back(notice());
    release->set();
    settle([&] { return !f.bridge->state().healthKitSyncRunning(); });
    for (auto &each : notices)
        f.run(std::move(each));
    QCOMPARE(returned, 3);
    settleAll(f);
    QCOMPARE(runs(f), 1);
}

// A notice while a run of another trigger goes asks for the background task and starts nothing:
// the run reads what the notice told of.
void HealthKitTriggersTest::changeNoticeDuringAnotherRunSchedulesHistory()
{
    SyncFixture f;
    completeAllStreams(f);
    int scheduled = 0;
    QObject::connect(&f.bridge->triggers(), &HealthKitSyncTriggers::historyWorkRequested, [&] { ++scheduled; });
    auto &triggers = f.bridge->triggers();
    const auto release = std::make_shared<OneShotEvent>();
    holdBridgeAnswers(f, release);
    auto running = triggers.runHealthKitSync();
    const QString steps = f.saveSteps(f.now - 1h);
    f.run(triggers.runObservedHealthKitSync());
    QCOMPARE(scheduled, 1);
    release->set();
    f.run(std::move(running));
    settleAll(f);
    QCOMPARE(runs(f), 1);
    QCOMPARE(f.bridgeServer.timesSent(steps), 1);
}

void HealthKitTriggersTest::changeNoticesDuringARunBringOneMoreRun_data()
{
    QTest::addColumn<bool>("checkedAfterTheRun");
    QTest::newRow("notices checked while the run goes") << false;
    QTest::newRow("notices checked after the run") << true;
}

// Samples written while a run uploads may come after it read its window: the change notices that
// arrive meanwhile make exactly one more run follow it, a pause later, and that one sends them
// without a further change. So whether the notices' checks end while the run goes or after it.
void HealthKitTriggersTest::changeNoticesDuringARunBringOneMoreRun()
{
    QFETCH(bool, checkedAfterTheRun);
    SyncFixture f;
    completeAllStreams(f);
    auto &state = f.bridge->state();
    auto &triggers = f.bridge->triggers();
    f.saveSteps(f.now - 2h);
    std::vector<QString> late;
    std::vector<QCoro::Task<void>> notices;
    // While the run's first upload is answered: new samples, and a notice for each.
    f.bridgeServer.fault = [&](const RecordedRequest &) {
        if (f.bridgeServer.currentImport && late.empty()) {
            for (int i = 0; i < 3; ++i)
                late.push_back(f.saveSteps(f.now - 1h + std::chrono::minutes(i)));
            for (int i = 0; i < 3; ++i)
                notices.push_back(triggers.runObservedHealthKitSync());
        }
        return BridgeFault::none;
    };
    const auto checked = std::make_shared<OneShotEvent>();
    if (checkedAfterTheRun) {
        holdChecksUntilNoRunGoes(f);
    } else {
        // The run ends (its reloads are answered) once the notices' check has found it going.
        QObject::connect(&triggers, &HealthKitSyncTriggers::historyWorkRequested, [checked]() mutable { checked->set(); });
        f.server.on("GET", QStringLiteral("api/v1/summary"), jsonAnswer(HealthSummary{}).heldUntil(checked));
    }
    f.run(triggers.runHealthKitSync());
    QCOMPARE(late.size(), size_t(3));
    QCOMPARE(checked->isSet(), !checkedAfterTheRun);
    for (const QString &id : late)
        QCOMPARE(f.bridgeServer.timesSent(id), 0);
    QVERIFY(!state.healthKitSyncRunning());
    for (auto &notice : notices)
        f.run(std::move(notice));
    settleAll(f);
    QCOMPARE(runs(f), 2);
    for (const QString &id : late)
        QCOMPARE(f.bridgeServer.timesSent(id), 1);
}

// A notice from while a run went has its checks still going when the run ends; another app saves
// a sample then, and its notice joins those checks. The run's end could not judge it: the sample goes
// up without waiting for a later notice.
void HealthKitTriggersTest::noticeAfterTheRunJoiningChecksIsRead()
{
    SyncFixture f;
    completeAllStreams(f);
    auto &triggers = f.bridge->triggers();
    const auto checksEnd = std::make_shared<OneShotEvent>();
    f.sessionHooks().restoreSessionForBackground = [checksEnd]() -> QCoro::Task<bool> {
        co_await *checksEnd;
        co_return true;
    };
    std::vector<QCoro::Task<void>> notices;
    f.bridgeServer.fault = [&](const RecordedRequest &) {
        if (notices.empty())
            notices.push_back(triggers.runObservedHealthKitSync());
        return BridgeFault::none;
    };
    f.run(triggers.runHealthKitSync());
    QCOMPARE(notices.size(), size_t(1));
    QVERIFY(!f.bridge->state().healthKitSyncRunning());
    QVERIFY(triggers.isObservedRunPending());
    const QString steps = f.saveSteps(f.now - 1min);
    notices.push_back(triggers.runObservedHealthKitSync());
    checksEnd->set();
    for (auto &notice : notices)
        f.run(std::move(notice));
    settleAll(f);
    QCOMPARE(f.bridgeServer.timesSent(steps), 1);
    QCOMPARE(runs(f), 2);
}

void HealthKitTriggersTest::ownWritesBringNoRun_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("fails");
    const std::pair<const char *, bool> answers[] = {{"acknowledgement refused", true},
                                                     {"deletion acknowledgement refused", true},
                                                     {"queue kept though acknowledged", false},
                                                     {"acknowledged", false}};
    for (const auto &[answer, fails] : answers)
        for (const char *notice : {"during the run", "checked after the run", "after the run"})
            QTest::addRow("%s, notice %s", answer, notice) << QString::fromLatin1(answer) << QString::fromLatin1(notice)
                                                           << fails;
}

// The health store tells of the app's own writes too: the queue's values written into it, the
// samples a deletion order removes. Whatever the server answers and whenever that notice comes
// (while the run goes, checked only after it, or after it), no run follows in the minutes after:
// the app's own writes bring no run, and a failed run's retry is the background task's.
void HealthKitTriggersTest::ownWritesBringNoRun()
{
    QFETCH(QString, answer);
    QFETCH(QString, notice);
    QFETCH(bool, fails);
    SyncFixture f;
    completeAllStreams(f);
    auto &state = f.bridge->state();
    auto &triggers = f.bridge->triggers();
    for (int i = 0; i < 3; ++i)
        f.bridgeServer.queue.push_back(queued(i));
    const std::vector<ExportSample> entries = f.bridgeServer.queue;
    // Written once before, as the deletion order's samples; their notice is gone before the
    // store's notices reach the app.
    f.syncOnce(true);
    f.health.store->checkForChanges();
    f.bridge->connectHealthStore();
    const bool deletion = answer == u"deletion acknowledgement refused";
    if (deletion) {
        HealthKitDeletion order;
        order.id = QStringLiteral("d1");
        order.source = QStringLiteral("withings");
        f.bridgeServer.deletions.push_back(order);
    } else {
        f.bridgeServer.queue = entries;
    }
    const QString refusedPath = deletion                       ? QStringLiteral("/api/v1/bridge/deletions/ack")
                                : answer == u"acknowledgement refused" ? QStringLiteral("/api/v1/bridge/ack")
                                                                       : QString();
    std::vector<QCoro::Task<void>> notices;
    bool noticeAfterTheRun = false;
    f.bridgeServer.fault = [&](const RecordedRequest &r) {
        if (answer == u"queue kept though acknowledged" && r.path == u"/api/v1/bridge/queue")
            f.bridgeServer.queue = entries;
        if (!r.path.endsWith(u"/ack"))
            return BridgeFault::none;
        // The notice of what the run has just written into the store.
        if (notice == u"after the run")
            noticeAfterTheRun = true;
        else
            notices.push_back(triggers.runObservedHealthKitSync());
        return r.path == refusedPath ? BridgeFault::serverError : BridgeFault::none;
    };
    if (notice == u"checked after the run")
        holdChecksUntilNoRunGoes(f);
    QObject::connect(&state, &HealthKitState::healthKitSyncRunningChanged, &state, [&] {
        if (!state.healthKitSyncRunning() && std::exchange(noticeAfterTheRun, false))
            QTimer::singleShot(0, &state, [&] { notices.push_back(triggers.runObservedHealthKitSync()); });
    });
    int scheduled = 0;
    QObject::connect(&triggers, &HealthKitSyncTriggers::historyWorkRequested, [&] { ++scheduled; });
    const int before = runs(f);
    f.run(triggers.startInteractiveSync());
    passOnClock(f, 5min);
    QCOMPARE(runs(f) - before, 1);
    QVERIFY(!notices.empty());
    for (auto &each : notices)
        f.run(std::move(each));
    if (fails)
        QVERIFY(scheduled > 0);
}

void HealthKitTriggersTest::startNoticeDisappears()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    triggers.showHealthSyncStarted();
    QCOMPARE(f.bridge->state().healthSyncNotice(), QStringLiteral("Health-Sync gestartet"));
    f.clock.advance(1000ms);
    QTest::qWait(5);
    // A second notice replaces the first; it goes 1.5 s after it was shown.
    triggers.showHealthSyncStarted();
    f.clock.advance(1000ms);
    QTest::qWait(5);
    QCOMPARE(f.bridge->state().healthSyncNotice(), QStringLiteral("Health-Sync gestartet"));
    f.clock.advance(500ms);
    settle([&] { return f.bridge->state().healthSyncNotice().isEmpty(); });
}

void HealthKitTriggersTest::backgroundHistoryAnswers()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    // Nothing pending: finished at once, without a request.
    QVERIFY(awaitTask(triggers.backgroundHistoryRefresh()));
    QCOMPARE(f.server.requests().size(), size_t(0));
    // The permission dialog is open: no run now, but the history is not finished either, so the
    // task is asked for again.
    f.syncSettings().setFullResyncPending(true);
    f.bridge->state().setIsHealthKitAuthorizationInProgress(true);
    QVERIFY(!f.run(triggers.backgroundHistoryRefresh()));
    QCOMPARE(runs(f), 0);
    QVERIFY(f.syncSettings().fullResyncPending());
    f.bridge->state().setIsHealthKitAuthorizationInProgress(false);
    f.syncSettings().setFullResyncPending(false);
    f.store->setIsDemoSession(true);
    QVERIFY(!awaitTask(triggers.backgroundHistoryRefresh()));
    f.store->setIsDemoSession(false);
    f.store->resetSessionState();
    QVERIFY(!awaitTask(triggers.backgroundHistoryRefresh()));
}

void HealthKitTriggersTest::historyTaskGivesUpWithoutSession()
{
    SyncFixture f;
    // The shell's history task runs the bridge's history work straight.
    HealthKitHistoryTask &history = f.bridge->historyTask();
    f.syncSettings().setFullResyncPending(true);
    f.store->resetSessionState();
    // Not finished twice (the shell asks again), then it gives up.
    QVERIFY(!awaitTask(history.run({})));
    QVERIFY(!awaitTask(history.run({})));
    QVERIFY(awaitTask(history.run({})));
    QCOMPARE(f.bridge->historyTask().runsWithoutSession(), HealthKitHistoryTask::maxRunsWithoutSession);
    // A later request for history work starts afresh.
    Q_EMIT f.bridge->triggers().historyWorkRequested();
    QCOMPARE(f.bridge->historyTask().runsWithoutSession(), 0);
    QVERIFY(!awaitTask(history.run({})));

    // Signed in with the import pending: the background refresh syncs until it is done.
    f.signInOnMaster();
    completeAllStreams(f);
    f.syncSettings().setFullResyncPending(true);
    QVERIFY(f.run(history.run({})));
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
        HealthKitSyncSettings(*f.settings, QStringLiteral("user-10")).setRoundRobin(4);
    };
    seed();
    triggers.requestHealthKitFullResync();
    QVERIFY(!f.syncSettings().cursor(QStringLiteral("nutrition:v1")));
    QCOMPARE(f.syncSettings().roundRobin(), 0);
    QVERIFY(!f.syncSettings().recentPriority());
    QVERIFY(f.syncSettings().fullResyncPending());
    QVERIFY(f.bridge->state().healthKitFullResyncRequired);
    QCOMPARE(HealthKitSyncSettings(*f.settings, QStringLiteral("user-10")).roundRobin(), 4);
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
    f.bridge->state().healthKitFullResyncRequired = true;
    f.store->setIsBusy(true);
    awaitTask(triggers.startPendingFullResyncIfNeeded());
    QVERIFY(f.bridge->state().healthKitFullResyncRequired);
    f.store->setIsBusy(false);
    // After a restart only the stored flag is left; it is enough.
    f.bridge->state().healthKitFullResyncRequired = false;
    f.syncSettings().setFullResyncPending(true);
    f.run(triggers.startPendingFullResyncIfNeeded());
    QCOMPARE(runs(f), 1);
    QVERIFY(!f.bridge->state().healthKitFullResyncRequired);
    triggers.cancelHealthKitContinuation();
}

void HealthKitTriggersTest::connectorResyncRule_data()
{
    using Entries = QList<std::tuple<QString, QString, QString, QString>>;
    QTest::addColumn<QByteArray>("connectors");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("handledToken"); // empty: no reset
    QTest::newRow("second entry needs resync")
        << connectorsBody(Entries{{"apple_health", "connected", "alles gut", "r1"},
                                  {"apple_health", "needs_resync", "", "r2"}})
        << false << "r2";
    QTest::newRow("phrase in the detail")
        << connectorsBody(Entries{{"garmin", "needs_resync", "", "g"},
                                  {"apple_health", "connected", "Ein VOLLSTÄNDIGER Neuimport läuft", ""}})
        << false << "legacy-needs-resync";
    QTest::newRow("no apple health, re-import pending") << QByteArray("[]") << true << "";
}

// The server's connector list asks for a full re-import; a pending one is started again.
void HealthKitTriggersTest::connectorResyncRule()
{
    QFETCH(QByteArray, connectors);
    QFETCH(bool, pending);
    QFETCH(QString, handledToken);
    SyncFixture f;
    f.serveRefresh();
    f.server.on("GET", QStringLiteral("api/v1/connectors"), FakeAnswer::json(200, connectors));
    f.syncSettings().setFullResyncPending(pending);
    int scheduled = 0;
    QObject::connect(&f.bridge->triggers(), &HealthKitSyncTriggers::historyWorkRequested, [&] { ++scheduled; });
    f.run(f.store->refreshData());
    const QVariant handled = f.settings->value(HealthKitSyncSettings::handledResyncKey(QStringLiteral("user-1")));
    QCOMPARE(handled.toString(), handledToken);
    // Every reset leaves the import pending, and a pending import is asked for.
    QVERIFY(f.syncSettings().fullResyncPending());
    QVERIFY(f.bridge->state().healthKitFullResyncRequired);
    QCOMPARE(scheduled, 1);
}

void HealthKitTriggersTest::resumeAfterUnlock()
{
    SyncFixture f;
    auto &triggers = f.bridge->triggers();
    // Not waiting: nothing at all.
    awaitTask(triggers.resumeHealthSyncAfterUnlock());
    QCOMPARE(f.server.requests().size(), size_t(0));
    f.bridge->state().setHealthKitWaitingForUnlock(true);
    f.run(triggers.resumeHealthSyncAfterUnlock());
    QVERIFY(!f.bridge->state().healthKitWaitingForUnlock());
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
    f.bridge->state().setHealthKitWaitingForUnlock(true);
    std::optional<QCoro::Task<void>> running;
    if (situation == u"demo") {
        f.store->setIsDemoSession(true);
    } else if (situation == u"other master") {
        HealthKitDevice other;
        other.deviceId = QStringLiteral("other");
        other.isMaster = true;
        f.bridge->state().setHealthKitDevices({other});
    } else {
        running.emplace(triggers.runHealthKitSync());
    }
    f.run(triggers.resumeHealthSyncAfterUnlock());
    QCOMPARE(f.bridge->state().healthKitWaitingForUnlock(), stillWaiting);
    QVERIFY(f.bridge->state().healthSyncNotice().isEmpty());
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
    QVERIFY(!f.bridge->state().healthKitSyncRunning());
    QVERIFY(!triggers.isContinuationPending());
    QVERIFY(!f.syncSettings(QStringLiteral("user-2")).fullResyncPending());
    QVERIFY(!f.syncSettings(QStringLiteral("user-2")).recentPriority());
}

void HealthKitTriggersTest::foregroundStartsTheSync()
{
    SyncFixture f;
    f.serveRefresh();
    completeAllStreams(f);
    auto &triggers = f.bridge->triggers();
    // The notice goes again 1.5 s later on the store's clock, which the run moves on.
    QStringList notices;
    QObject::connect(&f.bridge->state(), &HealthKitState::healthSyncNoticeChanged,
                     [&] { notices << f.bridge->state().healthSyncNotice(); });
    f.run(triggers.foregroundRefresh());
    QVERIFY(!triggers.isForegroundRefreshRunning());
    QCOMPARE(f.requestCount("POST", syncPath), 1);
    QVERIFY(notices.contains(QStringLiteral("Health-Sync gestartet")));
    // The sleep import's bridge client, then the sync's.
    settle([&] { return runs(f) == 2 && !f.bridge->state().healthKitSyncRunning(); });
    // Eight seconds later a further idle refresh.
    const auto summaries = f.requestCount("GET", summaryPath);
    f.clock.advance(8s);
    QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", summaryPath) > summaries; }, 5'000));
}

void HealthKitTriggersTest::secondActivationReturnsAtOnce()
{
    SyncFixture f;
    f.serveRefresh();
    otherMaster(f);
    OneShotEvent release;
    f.sleepAudio().refreshMonitor = [release]() -> QCoro::Task<void> { co_await release; };
    auto &triggers = f.bridge->triggers();
    auto first = triggers.foregroundRefresh();
    f.run(triggers.foregroundRefresh());
    QVERIFY(triggers.isForegroundRefreshRunning());
    release.set();
    f.run(std::move(first));
    QCOMPARE(f.requestCount("POST", syncPath), 1);
    QCOMPARE(f.requestCount("GET", summaryPath), 1);
}

void HealthKitTriggersTest::busyStoreSkipsOnlyTheDataRefresh()
{
    SyncFixture f;
    f.serveRefresh();
    otherMaster(f);
    f.store->setIsBusy(true);
    f.run(f.bridge->triggers().foregroundRefresh());
    QCOMPARE(f.requestCount("POST", syncPath), 1);
    QCOMPARE(f.requestCount("GET", summaryPath), 0);
}

void HealthKitTriggersTest::signOutEndsTheForegroundRefresh()
{
    SyncFixture f;
    f.serveRefresh();
    TorvaneStore *store = f.store.get();
    f.sleepAudio().refreshMonitor = [store]() -> QCoro::Task<void> {
        store->resetSessionState();
        co_return;
    };
    auto &triggers = f.bridge->triggers();
    f.run(triggers.foregroundRefresh());
    QCOMPARE(f.requestCount("POST", syncPath), 0);
    QVERIFY(!triggers.isForegroundRefreshRunning());
    QVERIFY(f.store->measurements().empty());
    QTest::qWait(50);
    QCOMPARE(runs(f), 0);
}

void HealthKitTriggersTest::settingsReview_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("needsAuthorization");
    QTest::addColumn<QString>("status");
    QTest::newRow("incomplete access") << true << true << "Weitere HealthKit-Freigabe erforderlich";
    QTest::newRow("access complete") << true << false << "HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt";
    QTest::newRow("stored review") << false << false << "HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt";
}

void HealthKitTriggersTest::settingsReview()
{
    QFETCH(bool, pending);
    QFETCH(bool, needsAuthorization);
    QFETCH(QString, status);
    SyncFixture f;
    f.serveRefresh();
    completeAllStreams(f);
    f.store->setIsBusy(true); // keeps the data refresh from writing the status line
    if (needsAuthorization)
        oneTypeUnanswered(f);
    const QString key = QStringLiteral("brevaro.healthkit-settings-review.user-1");
    QCOMPARE(f.bridge->triggers().settingsReviewKey(), std::optional(key));
    f.bridge->state().healthKitSettingsReviewPending = pending;
    if (!pending)
        f.settings->setValue(key, true);

    f.run(f.bridge->triggers().foregroundRefresh());
    QCOMPARE(f.store->status(), status);
    QVERIFY(f.syncSettings().fullResyncPending());
    QVERIFY(!f.bridge->state().healthKitSettingsReviewPending);
    QVERIFY(!f.settings->contains(key));
}

void HealthKitTriggersTest::backgroundNeedsARealSession_data()
{
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("demo");
    QTest::newRow("no session") << false << false;
    QTest::newRow("demo") << true << true;
}

void HealthKitTriggersTest::backgroundNeedsARealSession()
{
    QFETCH(bool, restored);
    QFETCH(bool, demo);
    SyncFixture f;
    f.store->setIsDemoSession(demo);
    f.sessionHooks().restoreSessionForBackground = [restored]() -> QCoro::Task<bool> { co_return restored; };
    QVERIFY(!f.run(f.bridge->triggers().performBackgroundRefresh()));
    QVERIFY(f.server.requests().empty());
}

// Sync runs repeat with pauses until the pending full re-import is done; the refresh follows.
void HealthKitTriggersTest::backgroundSyncsUntilTheReimportIsDone()
{
    SyncFixture f;
    f.serveRefresh();
    f.calendar().access = CalendarAccessState::authorized;
    f.sessionHooks().restoreSessionForBackground = []() -> QCoro::Task<bool> { co_return true; };
    std::optional<bool> calendarAskedForAccess;
    f.calendar().syncCalendarBusyTimes = [&](bool requestAccess) -> QCoro::Task<void> {
        calendarAskedForAccess = requestAccess;
        co_return;
    };
    // The import stays pending until the third run has ended.
    completeAllStreams(f);
    f.syncSettings().setFullResyncPending(true);
    int finishedRuns = 0;
    std::optional<bool> suppressedBetweenRuns;
    QObject::connect(&f.bridge->state(), &HealthKitState::healthKitSyncRunningChanged, [&] {
        if (f.bridge->state().healthKitSyncRunning())
            return;
        suppressedBetweenRuns = f.bridge->state().healthKitContinuationSuppressed;
        f.syncSettings().setFullResyncPending(++finishedRuns < 3);
    });
    QVERIFY(f.run(f.bridge->triggers().performBackgroundRefresh()));
    QCOMPARE(suppressedBetweenRuns, std::optional(true));
    QCOMPARE(runs(f), 3);
    QCOMPARE(calendarAskedForAccess, std::optional(false));
    QVERIFY(!f.bridge->state().healthKitContinuationSuppressed);
    QVERIFY(!f.bridge->triggers().isContinuationPending());
    QCOMPARE(f.requestCount("POST", syncPath), 1);
}

// A failing step never leaves a run's flag set: the next foreground refresh runs, and the
// continuation is no longer held back.
void HealthKitTriggersTest::failingStepsReleaseTheirFlags()
{
    SyncFixture f;
    f.serveRefresh();
    otherMaster(f);
    f.sleepAudio().refreshMonitor = []() -> QCoro::Task<void> {
        throw std::runtime_error("Monitor konnte nicht geprüft werden");
        co_return;
    };
    auto &triggers = f.bridge->triggers();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.run(triggers.foregroundRefresh()));
    QVERIFY(!triggers.isForegroundRefreshRunning());

    f.sessionHooks().restoreSessionForBackground = []() -> QCoro::Task<bool> { co_return true; };
    f.signInOnMaster();
    f.syncSettings().setFullResyncPending(true);
    f.calendar().syncCalendarBusyTimes = [](bool) -> QCoro::Task<void> {
        throw std::runtime_error("Kalender fehlgeschlagen");
        co_return;
    };
    f.calendar().access = CalendarAccessState::authorized;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.run(triggers.performBackgroundRefresh()));
    QVERIFY(!f.bridge->state().healthKitContinuationSuppressed);

    f.sleepAudio().refreshMonitor = {};
    f.run(triggers.foregroundRefresh());
    QVERIFY(!triggers.isForegroundRefreshRunning());
}

void HealthKitTriggersTest::stoppedBackgroundWorkStillRefreshes()
{
    SyncFixture f;
    f.serveRefresh();
    f.sessionHooks().restoreSessionForBackground = []() -> QCoro::Task<bool> { co_return true; };
    completeAllStreams(f);
    f.syncSettings().setFullResyncPending(true);
    std::stop_source stop;
    // The first run ends; the stop comes during the pause before the next.
    QObject::connect(&f.bridge->state(), &HealthKitState::healthKitSyncRunningChanged, [&] {
        if (!f.bridge->state().healthKitSyncRunning())
            stop.request_stop();
    });
    const auto summaries = f.requestCount("GET", summaryPath);
    QVERIFY(!f.run(f.bridge->triggers().performBackgroundRefresh(stop.get_token())));
    QCOMPARE(runs(f), 1);
    QVERIFY(f.requestCount("GET", summaryPath) > summaries);
}

BREVARO_TEST_GUILESS_MAIN(HealthKitTriggersTest)

} // namespace brevaro::test

#include "tst_healthkittriggers.moc"
