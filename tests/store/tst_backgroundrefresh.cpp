// The refresh outside user actions: at every scene activation and for the background task.

#include "support/StoreFixture.h"

#include "api/IOSBridgeProvisioningError.h"
#include "async/Clock.h"
#include "async/OneShotEvent.h"
#include "support/AwaitTask.h"

#include <QTest>

using namespace brevaro;
using namespace brevaro::test;
using namespace std::chrono_literals;

namespace {

const QString syncPath = QStringLiteral("api/v1/sync/refresh");
const QString summaryPath = QStringLiteral("api/v1/summary");

// Counts the HealthKit steps the refresh starts; the device is the master unless told otherwise.
struct HealthKitProbe
{
    int accessChecks = 0;
    int syncStarts = 0;
    int fullResyncRequests = 0;
    int pendingStarts = 0;
    int delayedStarts = 0;
    int syncRuns = 0;
    bool master = true;
    bool needsAuthorization = false;

    void attach(StoreFixture &f)
    {
        auto &hk = f.healthKit();
        hk.refreshHealthKitAccess = [this]() -> QCoro::Task<void> {
            ++accessChecks;
            co_return;
        };
        hk.isHealthKitMasterDevice = [this] { return master; };
        hk.needsHealthKitAuthorizationRequest = [this] { return needsAuthorization; };
        hk.showHealthSyncStarted = [] {};
        hk.startSleepThenHealthSync = [this](const QUuid &) { ++syncStarts; };
        hk.requestHealthKitFullResync = [this] { ++fullResyncRequests; };
        hk.startPendingFullResync = [this] { ++pendingStarts; };
        hk.startDelayedRefresh = [this](const QUuid &) { ++delayedStarts; };
        hk.runHealthKitSync = [this]() -> QCoro::Task<void> {
            ++syncRuns;
            co_return;
        };
    }
};

} // namespace

class BackgroundRefresh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foregroundRunsEverything()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        HealthKitProbe probe;
        probe.attach(f);
        awaitTask(f.store->foregroundRefresh());
        QCOMPARE(probe.accessChecks, 1);
        QCOMPARE(probe.syncStarts, 1);
        QCOMPARE(probe.pendingStarts, 1);
        QCOMPARE(probe.delayedStarts, 1);
        QCOMPARE(f.requestCount("POST", syncPath), 1);
        QCOMPARE(f.requestCount("GET", summaryPath), 1);
        QVERIFY(!f.store->isForegroundRefreshRunning());
    }

    void secondActivationReturnsAtOnce()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        OneShotEvent release;
        f.healthKit().refreshHealthKitAccess = [release]() -> QCoro::Task<void> {
            co_await release;
        };
        auto first = f.store->foregroundRefresh();
        awaitTask(f.store->foregroundRefresh());
        QVERIFY(f.store->isForegroundRefreshRunning());
        release.set();
        awaitTask(std::move(first));
        QCOMPARE(f.requestCount("POST", syncPath), 1);
        QCOMPARE(f.requestCount("GET", summaryPath), 1);
    }

    void busyStoreSkipsOnlyTheDataRefresh()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.store->setIsBusy(true);
        awaitTask(f.store->foregroundRefresh());
        QCOMPARE(f.requestCount("POST", syncPath), 1);
        QCOMPARE(f.requestCount("GET", summaryPath), 0);
    }

    void signOutEndsTheForegroundRefresh()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        HealthKitProbe probe;
        probe.attach(f);
        TorvaneStore *store = f.store.get();
        f.healthKit().refreshHealthKitAccess = [store]() -> QCoro::Task<void> {
            store->resetSessionState();
            co_return;
        };
        awaitTask(f.store->foregroundRefresh());
        QCOMPARE(f.requestCount("POST", syncPath), 0);
        QCOMPARE(probe.syncStarts, 0);
        QCOMPARE(probe.delayedStarts, 0);
        QVERIFY(!f.store->isForegroundRefreshRunning());
        QVERIFY(f.store->measurements().empty());
    }

    void pullToRefreshProvisionsAgain()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        int attempts = 0;
        TorvaneStore *store = f.store.get();
        // The session's provisioning through the store's provisioner; the server's device limit.
        f.sessionHooks().provisionBridgeTokenIfNeeded = [store, &attempts]() -> QCoro::Task<void> {
            IOSBridgeProvisioner::Operation issue = [&attempts](std::stop_token) -> QCoro::Task<void> {
                ++attempts;
                throw IOSBridgeProvisioningError::deviceLimitReached();
                co_return;
            };
            co_await store->bridgeProvisioner().provision(std::move(issue));
        };
        const QString limit = IOSBridgeProvisioningError::deviceLimitReached().description();
        awaitTask(f.store->refreshData());
        QTRY_COMPARE(f.store->healthKitConnectionError(), std::optional<QString>(limit));
        QCOMPARE(attempts, 1);
        // An ordinary refresh within the minute meets the remembered failure.
        f.store->setHealthKitConnectionError(std::nullopt);
        awaitTask(f.store->refreshData());
        QTRY_VERIFY(f.store->healthKitConnectionError().has_value());
        QCOMPARE(attempts, 1);
        // Pull-to-refresh asks the server again at once.
        awaitTask(f.store->retryBridgeProvisioning());
        QTRY_COMPARE(attempts, 2);
        QCOMPARE(f.requestCount("GET", summaryPath), 3);
    }

    void settingsReview_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("needsAuthorization");
        QTest::addColumn<QString>("status");
        QTest::newRow("incomplete access") << true << true << "Weitere HealthKit-Freigabe erforderlich";
        QTest::newRow("access complete") << true << false << "HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt";
        QTest::newRow("stored review") << false << false << "HealthKit-Freigabe erneut geprüft · Historie wird vervollständigt";
    }
    void settingsReview()
    {
        QFETCH(bool, pending);
        QFETCH(bool, needsAuthorization);
        QFETCH(QString, status);
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.store->setIsBusy(true); // keeps the data refresh from writing the status line
        HealthKitProbe probe;
        probe.needsAuthorization = needsAuthorization;
        probe.attach(f);
        const QString key = QStringLiteral("brevaro.healthkit-settings-review.user-1");
        f.healthKit().settingsReviewKey = [key] { return std::optional(key); };
        f.store->setHealthKitSettingsReviewPending(pending);
        if (!pending)
            f.settings->setValue(key, true);

        awaitTask(f.store->foregroundRefresh());
        QCOMPARE(f.store->status(), status);
        QCOMPARE(probe.fullResyncRequests, 1);
        QVERIFY(!f.store->healthKitSettingsReviewPending());
        QVERIFY(!f.settings->contains(key));
    }

    void backgroundNeedsARealSession_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("demo");
        QTest::newRow("no session") << false << false;
        QTest::newRow("demo") << true << true;
    }
    void backgroundNeedsARealSession()
    {
        QFETCH(bool, restored);
        QFETCH(bool, demo);
        StoreFixture f;
        f.signIn();
        f.store->setIsDemoSession(demo);
        HealthKitProbe probe;
        probe.attach(f);
        f.sessionHooks().restoreSessionForBackground = [restored]() -> QCoro::Task<bool> {
            co_return restored;
        };
        QVERIFY(!awaitTask(f.store->performBackgroundRefresh()));
        QCOMPARE(probe.accessChecks, 0);
        QVERIFY(f.server.requests().empty());
    }

    // Sync runs repeat with pauses until the pending full re-import is done; the refresh follows.
    void backgroundSyncsUntilTheReimportIsDone()
    {
        ManualClock clock;
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.store->setClock(clock);
        f.store->setCalendarAccess(CalendarAccessState::authorized);
        HealthKitProbe probe;
        probe.attach(f);
        f.healthKit().isFullResyncPending = [&probe] { return probe.syncRuns < 3; };
        std::optional<bool> calendarAskedForAccess;
        f.calendar().syncCalendarBusyTimes = [&](bool requestAccess) -> QCoro::Task<void> {
            calendarAskedForAccess = requestAccess;
            co_return;
        };

        auto refresh = f.store->performBackgroundRefresh();
        for (int pause = 0; pause < 2; ++pause) {
            QVERIFY(QTest::qWaitFor([&] { return clock.sleeperCount() == 1; }));
            QVERIFY(f.store->isHealthKitContinuationSuppressed());
            clock.advance(3s);
        }
        QVERIFY(awaitTask(std::move(refresh)));
        QCOMPARE(probe.syncRuns, 3);
        QCOMPARE(calendarAskedForAccess, std::optional(false));
        QVERIFY(!f.store->isHealthKitContinuationSuppressed());
        QCOMPARE(f.requestCount("POST", syncPath), 1);
        QCOMPARE(f.requestCount("GET", summaryPath), 1);
    }

    // A failing step never leaves a run's flag set: the next foreground refresh runs, and the
    // continuation is no longer held back.
    void failingStepsReleaseTheirFlags()
    {
        ManualClock clock;
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.store->setClock(clock);
        HealthKitProbe probe;
        probe.attach(f);
        f.healthKit().refreshHealthKitAccess = []() -> QCoro::Task<void> {
            throw std::runtime_error("Zugriff konnte nicht geprüft werden");
            co_return;
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(f.store->foregroundRefresh()));
        QVERIFY(!f.store->isForegroundRefreshRunning());

        f.healthKit().refreshHealthKitAccess = {};
        f.healthKit().runHealthKitSync = []() -> QCoro::Task<void> {
            throw std::runtime_error("Sync fehlgeschlagen");
            co_return;
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(f.store->performBackgroundRefresh()));
        QVERIFY(!f.store->isHealthKitContinuationSuppressed());

        f.healthKit().runHealthKitSync = {};
        awaitTask(f.store->foregroundRefresh());
        QCOMPARE(probe.syncStarts, 1);
    }

    void stoppedBackgroundWorkStillRefreshes()
    {
        ManualClock clock;
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        f.store->setClock(clock);
        HealthKitProbe probe;
        probe.attach(f);
        f.healthKit().isFullResyncPending = [] { return true; };
        std::stop_source stop;
        auto refresh = f.store->performBackgroundRefresh(stop.get_token());
        QVERIFY(QTest::qWaitFor([&] { return clock.sleeperCount() == 1; }));
        stop.request_stop();
        QVERIFY(!awaitTask(std::move(refresh)));
        QCOMPARE(probe.syncRuns, 1);
        QCOMPARE(f.requestCount("GET", summaryPath), 1);
    }
};

QTEST_GUILESS_MAIN(BackgroundRefresh)
#include "tst_backgroundrefresh.moc"
