// Renewing an expired session with the bridge token, and provisioning that bridge token.

#include "support/SessionFixture.h"

#include "api/IOSBridgeProvisioningError.h"
#include "async/Errors.h"
#include "store/TorvaneAppError.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

namespace brevaro::test {

namespace {

// These three endpoints are the whole server side here: a password change stands in for any
// request that can meet a renewal demand, refreshPath receives the renewal with the bridge token,
// and issuePath hands out a new bridge token.
const QString passwordPath = QStringLiteral("api/v1/account/password");
const QString refreshPath = QStringLiteral("auth/apple/refresh");
const QString issuePath = QStringLiteral("api/v1/device-tokens/ios");

// A 401 that also carries the refresh header set to "required"; it is served first to the password
// change, so the session manager has to renew and then repeat that request.
FakeAnswer renewalDemanded()
{
    return FakeAnswer::json(401, "{}").withHeader("X-Brevaro-Session-Refresh", "required");
}

// Signed in with a bridge token of this device, as after a sign-in and provisioning.
void signInWithBridge(SessionFixture &f)
{
    // Leaves the fixture signed in as user-1 with a device ID and a bridge token, and with "tok-1"
    // planted in the keychain. A later check can then tell a replaced token ("tok-2") from one
    // that was kept.
    f.signIn();
    f.store->setHealthKitDeviceID(deviceID);
    f.holdBridgeToken(QStringLiteral("user-1"), QStringLiteral("bridge-1"));
    f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
}

} // namespace

class SessionRenewal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three outcomes of one renewal: the same user with a new token, a session for a different
    // account, and a refused bridge token. The message column is only read when the run fails.
    void renewalOn401_data()
    {
        QTest::addColumn<FakeAnswer>("renewal");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::newRow("renewed") << jsonAnswer(sessionFor(QStringLiteral("user-1"), QStringLiteral("tok-2"))) << true
                                 << true << "";
        // The server renews but for user-9: the run fails with the identity-mismatch error, yet
        // user-1 stays signed in with the old token.
        QTest::newRow("another account") << jsonAnswer(sessionFor(QStringLiteral("user-9"), QStringLiteral("tok-9")))
                                         << false << true
                                         << TorvaneAppError(TorvaneAppError::Kind::sessionIdentityMismatch).description();
        // A 403 on the renewal ends the session: the status shows the expired-authentication
        // message and no user is left.
        QTest::newRow("bridge token refused") << FakeAnswer::json(403, "{}") << false << false
                                              << APIClientError::authenticationExpired().description();
    }
    void renewalOn401()
    {
        QFETCH(FakeAnswer, renewal);
        QFETCH(bool, succeeds);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        SessionFixture f;
        signInWithBridge(f);
        // The PUT answers in turn, first the renewal demand and then success, so only the repeated
        // request after a renewal can succeed.
        f.server.on("PUT", passwordPath, {renewalDemanded(), FakeAnswer::json(200, R"({"status":"ok"})")});
        f.server.on("POST", refreshPath, renewal);

        // f.run reports whether the labelled operation succeeded; the status it leaves is checked
        // below against the row.
        const bool ran = f.run(QStringLiteral("Passwort"), [&] { return f.session->changePassword(QStringLiteral("neu")); });

        QCOMPARE(ran, succeeds);
        const auto refreshes = f.server.requestsTo("POST", refreshPath);
        // Every row sends exactly one renewal, so a failed renewal is not retried.
        QCOMPARE(refreshes.size(), 1);
        // The renewal is authorised with the bridge token, not the rejected access token, and
        // names this device in its own header.
        QCOMPARE(refreshes.first().header("Authorization"), QByteArray("Bearer bridge-1"));
        QCOMPARE(refreshes.first().header("X-Brevaro-Device-ID"), deviceID.toUtf8());
        QCOMPARE(bool(f.store->user()), signedIn);
        if (succeeds) {
            // The repeated password change carries the renewed token.
            QCOMPARE(f.server.requestsTo("PUT", passwordPath).last().header("Authorization"), QByteArray("Bearer tok-2"));
            QCOMPARE(f.store->accessToken(), QStringLiteral("tok-2"));
            // The renewed token replaces "tok-1" in the keychain, and the stored session user
            // stays user-1.
            QCOMPARE(f.item(keychainAccount::sessionToken(f.origin())), std::optional(QStringLiteral("tok-2")));
            QCOMPARE(f.item(keychainAccount::sessionUser(f.origin())), std::optional(QStringLiteral("user-1")));
            QCOMPARE(f.store->status(), QStringLiteral("Passwort aktualisiert"));
        } else {
            QCOMPARE(f.store->status(), message);
            // Only in the mismatch row is someone still signed in; there both the store and the
            // keychain keep "tok-1".
            if (signedIn) {
                QCOMPARE(f.store->accessToken(), QStringLiteral("tok-1"));
                QCOMPARE(f.item(keychainAccount::sessionToken(f.origin())), std::optional(QStringLiteral("tok-1")));
            }
        }
    }

    // Here the bridge token is planted in the keychain only and was never held in memory. The
    // renewal has to read it from there and send it.
    void renewalRestoresBridgeTokenFromKeychain()
    {
        SessionFixture f;
        f.signIn();
        f.store->setHealthKitDeviceID(deviceID);
        f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
        // Only the keychain has the token.
        f.plant(f.bridgeAccount(QStringLiteral("user-1")), QStringLiteral("bridge-kc"));
        f.server.on("POST", refreshPath, jsonAnswer(sessionFor(QStringLiteral("user-1"), QStringLiteral("tok-2"))));
        // renewAccessToken yields the new access token itself.
        QCOMPARE(awaitTask(f.session->renewAccessToken()), QStringLiteral("tok-2"));
        QCOMPARE(f.server.requestsTo("POST", refreshPath).first().header("Authorization"), QByteArray("Bearer bridge-kc"));
    }

    // Three cases in which renewal cannot start: a demo session, no bridge token in memory or
    // keychain, and an empty device identifier.
    void renewalUnavailable_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("device");
        QTest::newRow("demo session") << true << deviceID;
        QTest::newRow("no bridge token anywhere") << false << deviceID;
        QTest::newRow("no device identifier") << false << "";
    }
    void renewalUnavailable()
    {
        QFETCH(bool, demo);
        QFETCH(QString, device);
        SessionFixture f;
        f.signIn();
        f.store->setIsDemoSession(demo);
        f.store->setHealthKitDeviceID(device);
        // Each case throws before anything is sent; the empty request list shows that no renewal
        // reached the server.
        QVERIFY_THROWS_EXCEPTION(TorvaneAppError, awaitTask(f.session->renewAccessToken()));
        QCOMPARE(int(f.server.requests().size()), 0);
    }

    // The renewal answer is held back by lateAnswer, and waitForRequests makes sure the request is
    // in flight before the local sign-out begins.
    void signOutDuringRenewalDropsIt()
    {
        SessionFixture f;
        signInWithBridge(f);
        f.server.on("POST", refreshPath,
                    jsonAnswer(sessionFor(QStringLiteral("user-1"), QStringLiteral("tok-2"))).after(lateAnswer));
        auto renewal = f.session->renewAccessToken();
        QVERIFY(f.server.waitForRequests(1));
        awaitTask(f.store->signOutLocally());
        // The pending renewal ends with CancelledError, and its late "tok-2" is neither applied to
        // the store nor written to the keychain.
        QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(renewal)));
        QVERIFY(!f.store->user());
        QVERIFY(f.store->accessToken().isEmpty());
        QVERIFY(!f.item(keychainAccount::sessionToken(f.origin())));
    }

    // The issue answer is delayed by 50 ms, so the second call starts while the first is still
    // waiting; both must share that one request.
    void provisioningSharesOneRequest()
    {
        SessionFixture f;
        f.signIn();
        f.server.on("POST", issuePath, FakeAnswer::json(200, R"({"ios_bridge_token":"bridge-new"})").after(std::chrono::milliseconds(50)));
        auto first = f.session->provisionBridgeTokenIfNeeded();
        auto second = f.session->provisionBridgeTokenIfNeeded();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(f.requestCount("POST", issuePath), 1);
        QCOMPARE(f.session->bridgeToken(), QStringLiteral("bridge-new"));
        // The issued token is held in memory and also stored under user-1's bridge account.
        QCOMPARE(f.item(f.bridgeAccount(QStringLiteral("user-1"))), std::optional(QStringLiteral("bridge-new")));

        awaitTask(f.session->provisionBridgeTokenIfNeeded()); // a token in hand: nothing more
        QCOMPARE(f.requestCount("POST", issuePath), 1);
    }

    // Whoever shows the token (the profile) hears of every change, a restore from the keychain and
    // a forgotten token included.
    void bridgeTokenChangesAreTold()
    {
        SessionFixture f;
        f.signIn();
        QSignalSpy changed(f.session.get(), &SessionManager::bridgeTokenChanged);
        // Holding a token counts as one change. Forgetting it, provisioning a new one and the
        // first sign-out each add one more, up to four.
        f.holdBridgeToken(QStringLiteral("user-1"), QStringLiteral("bridge-kc"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(f.session->hasBridgeToken());
        awaitTask(f.session->forgetBridgeToken());
        QCOMPARE(changed.size(), 2);
        QVERIFY(!f.session->hasBridgeToken());
        f.server.on("POST", issuePath, FakeAnswer::json(200, R"({"ios_bridge_token":"bridge-new"})"));
        QCOMPARE(awaitTask(f.session->provisionBridgeTokenIfNeeded()), QStringLiteral("bridge-new"));
        QCOMPARE(changed.size(), 3);
        awaitTask(f.store->signOutLocally());
        QCOMPARE(changed.size(), 4);
        QVERIFY(!f.session->hasBridgeToken());
        // Nothing changed, nothing told.
        awaitTask(f.store->signOutLocally());
        QCOMPARE(changed.size(), 4);
    }

    // A bridge token found in the keychain is taken as is, with no issue request.
    void provisioningRestoresFromKeychain()
    {
        SessionFixture f;
        f.signIn();
        f.plant(f.bridgeAccount(QStringLiteral("user-1")), QStringLiteral("bridge-kc"));
        awaitTask(f.session->provisionBridgeTokenIfNeeded());
        QCOMPARE(f.session->bridgeToken(), QStringLiteral("bridge-kc"));
        QCOMPARE(int(f.server.requests().size()), 0);
    }

    // A 409 fails with IOSBridgeProvisioningError, and the failure is remembered: the second call
    // throws again without asking the server.
    void provisioningRemembersDeviceLimit()
    {
        SessionFixture f;
        f.signIn();
        f.server.on("POST", issuePath, FakeAnswer::json(409, "{}"));
        QVERIFY_THROWS_EXCEPTION(IOSBridgeProvisioningError, awaitTask(f.session->provisionBridgeTokenIfNeeded()));
        QVERIFY_THROWS_EXCEPTION(IOSBridgeProvisioningError, awaitTask(f.session->provisionBridgeTokenIfNeeded()));
        QCOMPARE(f.requestCount("POST", issuePath), 1);
    }

    void pullToRefreshProvisionsAgain()
    {
        SessionFixture f;
        f.signIn();
        f.serveRefresh();
        f.server.on("POST", issuePath, FakeAnswer::json(409, "{}"));
        // The data refresh's maintenance provisions; the server's device limit.
        const QString limit = IOSBridgeProvisioningError::deviceLimitReached().description();
        // The provisioning runs after refreshData returns, so the error is awaited with QTRY
        // rather than checked at once.
        awaitTask(f.store->refreshData());
        QTRY_COMPARE(f.store->healthKitConnectionError(), std::optional<QString>(limit));
        QCOMPARE(f.requestCount("POST", issuePath), 1);
        // An ordinary refresh within the minute meets the remembered failure.
        f.store->setHealthKitConnectionError(std::nullopt);
        awaitTask(f.store->refreshData());
        QTRY_VERIFY(f.store->healthKitConnectionError().has_value());
        QCOMPARE(f.requestCount("POST", issuePath), 1);
        // Pull-to-refresh asks the server again at once.
        awaitTask(f.store->retryBridgeProvisioning());
        QTRY_COMPARE(f.requestCount("POST", issuePath), 2);
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), 3);
    }

    // Same as signOutDuringRenewalDropsIt, but for issuing: the late "bridge-late" must not reach
    // memory or user-1's bridge account.
    void signOutDuringIssueKeepsNoToken()
    {
        SessionFixture f;
        f.signIn();
        f.server.on("POST", issuePath, FakeAnswer::json(200, R"({"ios_bridge_token":"bridge-late"})").after(lateAnswer));
        auto provisioning = f.session->provisionBridgeTokenIfNeeded();
        QVERIFY(f.server.waitForRequests(1));
        awaitTask(f.store->signOutLocally());
        QVERIFY_THROWS_EXCEPTION(CancelledError, awaitTask(std::move(provisioning)));
        QVERIFY(f.session->bridgeToken().isEmpty());
        QVERIFY(!f.item(f.bridgeAccount(QStringLiteral("user-1"))));
    }

    // Provisioning needs a personal session: with nobody signed in or in a demo session it returns
    // quietly, with no token and no request.
    void noProvisioningWithoutPersonalSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("demo");
        QTest::newRow("nobody signed in") << false << false;
        QTest::newRow("demo session") << true << true;
    }
    void noProvisioningWithoutPersonalSession()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, demo);
        SessionFixture f;
        if (signedIn)
            f.signIn();
        f.store->setIsDemoSession(demo);
        awaitTask(f.session->provisionBridgeTokenIfNeeded());
        QVERIFY(f.session->bridgeToken().isEmpty());
        QCOMPARE(int(f.server.requests().size()), 0);
    }
};

BREVARO_TEST_GUILESS_MAIN(SessionRenewal)

} // namespace brevaro::test

#include "tst_sessionrenewal.moc"
