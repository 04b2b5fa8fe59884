// The store's refresh outside user actions (the health bridge's steps are tested with the bridge).

#include "support/StoreFixture.h"

#include "api/IOSBridgeProvisioningError.h"
#include "async/Clock.h"
#include "async/OneShotEvent.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

using namespace brevaro;
using namespace brevaro::test;
using namespace std::chrono_literals;

namespace {

const QString summaryPath = QStringLiteral("api/v1/summary");

} // namespace

class BackgroundRefresh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
};

BREVARO_TEST_GUILESS_MAIN(BackgroundRefresh)
#include "tst_backgroundrefresh.moc"
