// The maintenance that runs alongside every refresh: one source pull per sign-in, then the
// invitation, devices, push authorization and bridge token steps, each stopping at a sign-out.

#include "support/StoreFixture.h"

#include "api/APIClientError.h"
#include "async/Errors.h"
#include "async/OneShotEvent.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Awaits a refresh and swallows any exception, since these tests check the maintenance that runs
// beside a refresh rather than the refresh's own outcome.
void refreshIgnoringOutcome(TorvaneStore &store)
{
    try {
        awaitTask(store.refreshData());
    } catch (...) {
    }
}

// Returns false if the maintenance is still running when qWaitFor gives up after its default
// timeout.
bool maintenanceEnded(TorvaneStore &store)
{
    return QTest::qWaitFor([&] { return !store.isDataMaintenanceRunning(); });
}

} // namespace

// Tests the maintenance a refresh starts: each test drives whole refreshes and waits for
// isDataMaintenanceRunning to drop before checking which steps ran.
class DataMaintenance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // After a sign-in the server pulls from the user's sources once, however often the app refreshes.
    void sourceRefreshOncePerSignIn_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<int>("requests");
        // An account sends the source pull once across two refreshes. A demo session never sends
        // it and keeps its flag set.
        QTest::newRow("account") << false << 1;
        QTest::newRow("demo") << true << 0;
    }
    void sourceRefreshOncePerSignIn()
    {
        QFETCH(bool, demo);
        QFETCH(int, requests);
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        // The pull fails with a 500, and the account row still expects the flag cleared, so a
        // failed attempt uses up the one pull.
        f.server.on("POST", QStringLiteral("api/v1/sync/refresh"), FakeAnswer::json(500, "{}"));
        f.store->setIsDemoSession(demo);
        f.store->setSourceRefreshAfterLogin(true);
        // Two complete rounds, each waited to its end, show that the second refresh does not pull
        // again.
        for (int run = 0; run < 2; ++run) {
            refreshIgnoringOutcome(*f.store);
            QVERIFY(maintenanceEnded(*f.store));
        }
        QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/sync/refresh")), requests);
        QCOMPARE(f.store->sourceRefreshAfterLogin(), demo);
    }

    void provisioningFailureIsShown_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("server error") << false;
        QTest::newRow("cancellation") << true;
    }
    void provisioningFailureIsShown()
    {
        QFETCH(bool, cancelled);
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        // The provisioning step throws: a server error must appear as the health connection error,
        // while a cancellation must leave that error empty.
        f.sessionHooks().provisionBridgeTokenIfNeeded = [cancelled]() -> QCoro::Task<void> {
            if (cancelled)
                throw CancelledError();
            throw APIClientError::server(500, QStringLiteral("Der Server meldet einen Fehler."));
            co_return;
        };
        refreshIgnoringOutcome(*f.store);
        QVERIFY(maintenanceEnded(*f.store));
        QCOMPARE(f.store->healthKitConnectionError(),
                 cancelled ? std::nullopt : std::optional(QStringLiteral("Der Server meldet einen Fehler.")));
    }
    // A second refresh while the first one's maintenance is parked in the devices step must not
    // start a maintenance of its own, so the device loader runs once.
    void atMostOneMaintenanceAtATime()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        OneShotEvent release;
        int deviceLoads = 0;
        f.healthKit().loadHealthKitDevices = [&deviceLoads, release]() -> QCoro::Task<void> {
            ++deviceLoads;
            co_await release;
        };
        refreshIgnoringOutcome(*f.store);
        refreshIgnoringOutcome(*f.store);
        QCOMPARE(deviceLoads, 1);
        release.set();
        QVERIFY(maintenanceEnded(*f.store));
    }

    void signOutEndsTheMaintenance()
    {
        StoreFixture f;
        f.signIn();
        f.serveRefresh();
        TorvaneStore *store = f.store.get();
        bool pushAsked = false;
        bool provisioned = false;
        bool signedOut = false;
        // The first call resets the session in the middle of the devices step. std::exchange makes
        // sure only the first call does this, so the next session's maintenance runs without being
        // reset.
        f.healthKit().loadHealthKitDevices = [store, &signedOut]() -> QCoro::Task<void> {
            if (!std::exchange(signedOut, true))
                store->resetSessionState();
            co_return;
        };
        f.sessionHooks().refreshPushAuthorization = [&]() -> QCoro::Task<void> {
            pushAsked = true;
            co_return;
        };
        f.sessionHooks().provisionBridgeTokenIfNeeded = [&]() -> QCoro::Task<void> {
            provisioned = true;
            co_return;
        };
        refreshIgnoringOutcome(*f.store);
        QVERIFY(maintenanceEnded(*f.store));
        // Both steps after the devices step are skipped once the session has ended.
        QVERIFY(!pushAsked);
        QVERIFY(!provisioned);
        // A new session starts its own maintenance at once.
        f.signIn();
        refreshIgnoringOutcome(*f.store);
        QVERIFY(maintenanceEnded(*f.store));
        QVERIFY(pushAsked);
    }
};

BREVARO_TEST_GUILESS_MAIN(DataMaintenance)

} // namespace brevaro::test

#include "tst_datamaintenance.moc"
