// The session's spine: applying a sign-in, the start-up check, the background restore and sign-out,
// with the keychain items each leaves behind.

#include "support/SessionFixture.h"

#include "async/OneShotEvent.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// A keychain whose deletions wait until the test lets them through, like a slow Secret Service.
class HeldDeletionsKeychain final : public KeychainBackend
{
public:
    // The store behind this wrapper; the test reads it directly to see what was written.
    InMemoryKeychain items;
    // Once set by the test, it lets every held deletion go on.
    OneShotEvent release;

    // Reads, updates and adds go straight through, so only removals are slowed.
    QCoro::Task<Reply> copyMatching(Address address) override { return items.copyMatching(address); }
    QCoro::Task<Reply> update(Address address, QByteArray data, KeychainAccessibility accessibility) override
    {
        return items.update(address, data, accessibility);
    }
    QCoro::Task<Reply> add(Address address, QByteArray data, KeychainAccessibility accessibility) override
    {
        return items.add(address, data, accessibility);
    }
    QCoro::Task<Reply> remove(Address address) override
    {
        // Each removal waits here for release before it touches the items.
        co_await release;
        co_return co_await items.remove(address);
    }
};

} // namespace

class SessionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows vary who was signed in before the new session for user-1: nobody, user-1 itself,
    // another user, or another user in a demo session.
    void applySession_data()
    {
        QTest::addColumn<QString>("previousUser"); // empty: nobody signed in
        QTest::addColumn<bool>("previousDemo");
        // Whether the previous user's bridge item outlives the new sign-in: it is deleted after
        // another personal user, but left after a demo session.
        QTest::addColumn<bool>("previousBridgeItemLeft");
        QTest::newRow("nobody signed in") << "" << false << false;
        QTest::newRow("same user again") << "user-1" << false << true;
        QTest::newRow("another user") << "user-0" << false << false;
        QTest::newRow("after a demo session") << "user-0" << true << true;
    }
    void applySession()
    {
        QFETCH(QString, previousUser);
        QFETCH(bool, previousDemo);
        QFETCH(bool, previousBridgeItemLeft);
        SessionFixture f;
        f.plant(f.bridgeAccount(QStringLiteral("user-1")), QStringLiteral("bridge-1"));
        if (!previousUser.isEmpty()) {
            f.signIn(previousUser, QStringLiteral("old"));
            f.store->setIsDemoSession(previousDemo);
            f.store->setHealthKitDeviceID(deviceID);
            f.store->setSummary(HealthSummary{});
            if (previousUser != QStringLiteral("user-1"))
                f.plant(f.bridgeAccount(previousUser), QStringLiteral("bridge-prev"));
        }
        // The generation is captured so the check after applySession can show that a new one
        // began.
        const QUuid generation = f.store->sessionGeneration();

        awaitTask(f.session->applySession(sessionFor(QStringLiteral("user-1"), QStringLiteral("tok-new"))));

        QVERIFY(f.store->sessionGeneration() != generation);
        QVERIFY(!f.store->summary()); // the previous session's data is gone
        QCOMPARE(f.store->accessToken(), QStringLiteral("tok-new"));
        QCOMPARE(f.store->accessTokenOrigin(), f.origin());
        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
        QVERIFY(!f.store->isDemoSession());
        QCOMPARE(f.store->sessionUserID(), QStringLiteral("user-1"));
        QCOMPARE(f.session->bridgeToken(), QStringLiteral("bridge-1"));
        QVERIFY(f.store->sourceRefreshAfterLogin());
        QCOMPARE(f.item(keychainAccount::sessionToken(f.origin())), std::optional(QStringLiteral("tok-new")));
        QCOMPARE(f.item(keychainAccount::sessionUser(f.origin())), std::optional(QStringLiteral("user-1")));
        if (!previousUser.isEmpty() && previousUser != QStringLiteral("user-1"))
            QCOMPARE(f.item(f.bridgeAccount(previousUser)).has_value(), previousBridgeItemLeft);
    }

    // The health bridge drops the ended user's state (its settings keys are built from the user):
    // the reset asks it while that user is still set.
    void signInResetsTheHealthBridgeForTheEndedUser()
    {
        SessionFixture f;
        f.signIn(QStringLiteral("user-0"), QStringLiteral("old"));
        std::optional<QString> userAtReset;
        // Records the current user at the moment sessionEnded fires; "user-0" shows that the end
        // is told before user-1 is set.
        QObject::connect(f.store.get(), &TorvaneStore::sessionEnded, f.store.get(),
                         [&] { userAtReset = f.store->currentUserID(); });
        awaitTask(f.session->applySession(sessionFor(QStringLiteral("user-1"), QStringLiteral("t"))));
        QCOMPARE(userAtReset, std::optional<QString>(QStringLiteral("user-0")));
    }

    void signInWaitsForPendingSignOutDeletions()
    {
        SessionFixture f;
        auto held = std::make_shared<HeldDeletionsKeychain>();
        // A store and session of their own, built on the held keychain instead of the fixture's.
        TorvaneStore store(f.settings.get(), held);
        SessionManager session(store, std::make_unique<SessionServices>());
        store.setUser(testUser());
        store.setAccessToken(QStringLiteral("old"), store.builtInServerAddress());

        // The expired-authentication error signs out at once in memory, but the keychain deletions
        // it starts are held.
        store.handleError(std::make_exception_ptr(APIClientError::authenticationExpired()));
        QVERIFY(!store.user());
        auto signIn = session.applySession(sessionFor(QStringLiteral("user-1"), QStringLiteral("tok-new")));
        // Lets the sign-in run as far as it can. The new token is still not in the keychain, so
        // the sign-in waits for the sign-out's deletions. Had it saved first, the held deletion of
        // the same account would remove the new token.
        QCoreApplication::processEvents();
        QVERIFY(!held->items.item(keychainAccount::sessionToken(store.builtInServerAddress()), false));

        // Releasing the deletions lets the sign-in finish and save "tok-new".
        held->release.set();
        awaitTask(std::move(signIn));
        const auto token = held->items.item(keychainAccount::sessionToken(store.builtInServerAddress()), false);
        QVERIFY(token);
        QCOMPARE(token->data, QByteArray("tok-new"));
        QCOMPARE(store.user()->id, QStringLiteral("user-1"));
    }

    void applySessionKeychainFailureLeavesStoreReset()
    {
        SessionFixture f;
        f.signIn(QStringLiteral("user-0"), QStringLiteral("old"));
        // One call passes (deleting user-0's bridge item) and the next, saving the token, fails
        // with KeychainStoreError.
        f.keychain->failNext(keychainFailure, 1); // the previous user's bridge item goes, the token save fails
        QVERIFY_THROWS_EXCEPTION(KeychainStoreError, awaitTask(f.session->applySession(
                                                         sessionFor(QStringLiteral("user-1"), QStringLiteral("t")))));
        // The failure leaves nobody signed in and no token, rather than a mix of user-0 and
        // user-1.
        QVERIFY(!f.store->user());
        QVERIFY(f.store->accessToken().isEmpty());
    }

    void restoreAfterRestart()
    {
        SessionFixture f;
        f.serveRefresh();
        f.serveSession("POST", QStringLiteral("auth/password/login"), QStringLiteral("user-1"), QStringLiteral("tok-1"));
        QVERIFY(f.run(QStringLiteral("Passwort-Anmeldung"), [&] {
            return f.session->signInWithPassword(QStringLiteral("erika@example.org"), QStringLiteral("geheim"));
        }));

        // After the restart only the token and the session user ID come back from the keychain;
        // the user object waits for bootstrapSession.
        f.restartProgram();
        QVERIFY(!f.store->user());
        QCOMPARE(f.store->accessToken(), QStringLiteral("tok-1"));
        QCOMPARE(f.store->sessionUserID(), QStringLiteral("user-1"));
        f.server.on("GET", QStringLiteral("auth/me"), jsonAnswer(signedInAnswer(QStringLiteral("user-1"))));
        const int summaries = f.requestCount("GET", QStringLiteral("api/v1/summary"));

        // Bootstrap confirms the stored token through auth/me and then fetches the summary once
        // more.
        awaitTask(f.session->bootstrapSession());

        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
        QVERIFY(!f.store->isBusy());
        QVERIFY(!f.store->isDemoSession());
        QCOMPARE(f.server.requestsTo("GET", QStringLiteral("auth/me")).last().header("Authorization"),
                 QByteArray("Bearer tok-1"));
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), summaries + 1);
        QVERIFY(!f.store->errorMessage());
    }

    void staleTokenSignsOutQuietly()
    {
        SessionFixture f;
        f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("stale"));
        f.plant(keychainAccount::sessionUser(f.origin()), QStringLiteral("user-1"));
        f.plant(f.bridgeAccount(QStringLiteral("user-1")), QStringLiteral("bridge-1"));
        f.restartProgram();
        AuthMeResponse me;
        me.demoMode = true;
        me.microsoftReady = true;
        f.server.on("GET", QStringLiteral("auth/me"), FakeAnswer::json(401, json::encode(me)));

        awaitTask(f.session->bootstrapSession());

        // The stale session is dropped with all three keychain items, and no error message is set.
        QVERIFY(!f.store->user());
        QVERIFY(f.store->accessToken().isEmpty());
        QVERIFY(f.store->sessionUserID().isEmpty());
        QVERIFY(!f.store->isDemoSession());
        QVERIFY(f.store->demoModeAvailable());
        QVERIFY(!f.item(keychainAccount::sessionToken(f.origin())));
        QVERIFY(!f.item(keychainAccount::sessionUser(f.origin())));
        QVERIFY(!f.item(f.bridgeAccount(QStringLiteral("user-1"))));
        QVERIFY(!f.store->errorMessage());
        QVERIFY(!f.store->isBusy());
    }

    // With the server in demo mode: no own token gives a demo session; an own token gives a
    // personal one; and with no authentication the demo flag is set, but there is no user.
    void bootstrapDemoFlags_data()
    {
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("demoSession");
        QTest::newRow("demo server, no token") << true << false << true;
        QTest::newRow("demo server, own token") << true << true << false;
        QTest::newRow("demo server, nobody signed in") << false << false << true;
    }
    void bootstrapDemoFlags()
    {
        QFETCH(bool, authenticated);
        QFETCH(bool, withToken);
        QFETCH(bool, demoSession);
        SessionFixture f;
        f.serveRefresh();
        if (withToken) {
            f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
            f.restartProgram();
        }
        AuthMeResponse me = authenticated ? signedInAnswer(QStringLiteral("user-1")) : AuthMeResponse{};
        me.demoMode = true;
        f.server.on("GET", QStringLiteral("auth/me"), jsonAnswer(me));
        awaitTask(f.session->bootstrapSession());
        QCOMPARE(f.store->isDemoSession(), demoSession);
        QCOMPARE(bool(f.store->user()), authenticated);
        if (authenticated)
            QCOMPARE(f.store->sessionUserID().isEmpty(), demoSession);
    }

    void signOutWithInvalidServerUsesBuiltInOrigin()
    {
        SessionFixture f;
        f.store->setUser(testUser());
        // The server URL points elsewhere, while the items were planted under the fixture's
        // origin; sign-out must still delete them there.
        f.store->setServerURL(QStringLiteral("https://elsewhere.example"));
        f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
        f.plant(f.bridgeAccount(QStringLiteral("user-1")), QStringLiteral("bridge-1"));
        f.store->setHealthKitDeviceID(deviceID);
        awaitTask(f.store->signOutLocally());
        QVERIFY(!f.item(keychainAccount::sessionToken(f.origin())));
        QVERIFY(!f.item(f.bridgeAccount(QStringLiteral("user-1"))));
    }

    // A bootstrap while busy returns without a request and leaves the busy flag set.
    void bootstrapWhileBusyDoesNothing()
    {
        SessionFixture f;
        f.store->setIsBusy(true);
        awaitTask(f.session->bootstrapSession());
        QCOMPARE(int(f.server.requests().size()), 0);
        QVERIFY(f.store->isBusy());
    }

    // Background restore: a stored token, only a bridge token, nothing stored, or a token the
    // server refuses.
    void backgroundRestore_data()
    {
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<QString>("storedBridge");
        QTest::addColumn<bool>("serverKnowsUser");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("asksServer");
        QTest::newRow("stored token") << "tok-1" << "user-1" << "" << true << true << true;
        QTest::newRow("bridge token only") << "" << "user-1" << "bridge-1" << true << true << true;
        QTest::newRow("nothing stored") << "" << "" << "" << true << false << false;
        QTest::newRow("token refused") << "tok-1" << "user-1" << "" << false << false << true;
    }
    void backgroundRestore()
    {
        QFETCH(QString, storedToken);
        QFETCH(QString, storedUser);
        QFETCH(QString, storedBridge);
        QFETCH(bool, serverKnowsUser);
        QFETCH(bool, restored);
        QFETCH(bool, asksServer);
        SessionFixture f;
        if (!storedToken.isEmpty())
            f.plant(keychainAccount::sessionToken(f.origin()), storedToken);
        if (!storedUser.isEmpty())
            f.plant(keychainAccount::sessionUser(f.origin()), storedUser);
        if (!storedBridge.isEmpty())
            f.plant(f.bridgeAccount(storedUser), storedBridge);
        f.restartProgram();
        f.server.on("GET", QStringLiteral("auth/me"),
                    serverKnowsUser ? jsonAnswer(signedInAnswer(QStringLiteral("user-1")))
                                    : FakeAnswer::json(401, R"({"authenticated":false,"microsoft_ready":false,"demo_mode":false})"));
        const QString statusBefore = f.store->status();

        QCOMPARE(awaitTask(f.session->restoreSessionForBackground()), restored);

        QCOMPARE(f.requestCount("GET", QStringLiteral("auth/me")), asksServer ? 1 : 0);
        QCOMPARE(bool(f.store->user()), restored);
        // A background restore never changes the visible status.
        QCOMPARE(f.store->status(), statusBefore);
        // Once restored, a second background restore answers true without asking auth/me again.
        if (restored)
            QCOMPARE(awaitTask(f.session->restoreSessionForBackground()), true); // no second request
        QCOMPARE(f.requestCount("GET", QStringLiteral("auth/me")), asksServer ? 1 : 0);
    }

    void backgroundRestoreWaitsWhenServerUnreachable()
    {
        SessionFixture f;
        f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
        f.restartProgram();
        // A 500 is treated as unreachable, not as refusal: the restore reports false, shows the
        // waiting status and keeps "tok-1".
        f.server.on("GET", QStringLiteral("auth/me"), FakeAnswer::json(500, "{}"));
        QVERIFY(!awaitTask(f.session->restoreSessionForBackground()));
        QCOMPARE(f.store->status(), QStringLiteral("Apple Health wartet auf die nächste Hintergrundmöglichkeit"));
        QCOMPARE(f.store->accessToken(), QStringLiteral("tok-1"));
    }

    // Whatever the server answers, or when there is no token to send, the local sign-out must end
    // the same way.
    void logout_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<FakeAnswer>("answer");
        QTest::newRow("server agrees") << true << FakeAnswer::json(200, "{}");
        QTest::newRow("server fails") << true << FakeAnswer::json(500, "{}");
        QTest::newRow("token refused") << true << FakeAnswer::json(401, "{}");
        QTest::newRow("no network") << true << FakeAnswer::dropped();
        QTest::newRow("no token") << false << FakeAnswer::json(200, "{}");
    }
    void logout()
    {
        QFETCH(bool, withToken);
        QFETCH(FakeAnswer, answer);
        SessionFixture f;
        f.serveRefresh();
        f.serveSession("POST", QStringLiteral("auth/password/login"), QStringLiteral("user-1"), QStringLiteral("tok-1"));
        QVERIFY(f.run(QStringLiteral("Passwort-Anmeldung"), [&] {
            return f.session->signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("x"));
        }));
        // Items that logout must remove, the legacy bridge token and the old settings key among
        // them, next to a pending invitation that must stay.
        f.plant(f.bridgeAccount(QStringLiteral("user-1")), QStringLiteral("bridge-1"));
        f.plant(keychainAccount::mobileLogin(f.origin()), QStringLiteral("pending"));
        f.plant(keychainAccount::pendingGroupJoin(f.origin()), QStringLiteral("invitation-code-123"));
        f.plant(keychainAccount::legacyBridgeToken(), QStringLiteral("old"), true);
        f.settings->setValue(QStringLiteral("bridgeToken"), QStringLiteral("older"));
        if (!withToken)
            f.store->setAccessToken({}, {});
        f.server.on("POST", QStringLiteral("auth/logout"), answer);

        awaitTask(f.session->logout());

        // A lost connection may be tried again by the client; the outcome is the same.
        QCOMPARE(f.requestCount("POST", QStringLiteral("auth/logout")) > 0, withToken);
        QCOMPARE(f.store->status(), QStringLiteral("Abgemeldet"));
        QVERIFY(!f.store->user());
        QVERIFY(!f.item(keychainAccount::sessionToken(f.origin())));
        QVERIFY(!f.item(keychainAccount::sessionUser(f.origin())));
        QVERIFY(!f.item(keychainAccount::mobileLogin(f.origin())));
        QVERIFY(!f.item(f.bridgeAccount(QStringLiteral("user-1"))));
        QVERIFY(!f.item(keychainAccount::legacyBridgeToken(), true));
        QVERIFY(!f.settings->contains(QStringLiteral("bridgeToken")));
        // Device properties and a pending invitation outlive the session.
        QCOMPARE(f.item(keychainAccount::pendingGroupJoin(f.origin())), std::optional(QStringLiteral("invitation-code-123")));
        QCOMPARE(f.store->healthKitDeviceID(), deviceID);
    }

    void logoutShowsKeychainFailure()
    {
        SessionFixture f;
        f.signIn();
        f.server.on("POST", QStringLiteral("auth/logout"), FakeAnswer::json(200, "{}"));
        // The keychain failure appears in both the status and errorMessage, and the deletions
        // after it still happen, as the mobile-login item shows.
        f.keychain->failNext(keychainFailure, 1); // the session user's deletion fails, the rest go on
        f.plant(keychainAccount::mobileLogin(f.origin()), QStringLiteral("pending"));
        awaitTask(f.session->logout());
        QVERIFY(!f.store->user());
        QVERIFY(f.store->status().startsWith(QStringLiteral("Der sichere Schlüsselspeicher")));
        QCOMPARE(f.store->errorMessage(), std::optional(f.store->status()));
        QVERIFY(!f.item(keychainAccount::mobileLogin(f.origin())));
    }

    // "Abmelden" tapped again while the server's answer is on its way: one sign-out, and its own
    // keychain failure is shown even though the ending session's refused requests are not.
    void secondSignOutJoinsTheFirst()
    {
        SessionFixture f;
        f.signIn();
        f.holdBridgeToken(QStringLiteral("user-1"), QStringLiteral("bridge-1"));
        // Holds the server's logout answer until the test sets this event.
        const auto answerLogout = std::make_shared<OneShotEvent>();
        f.server.on("POST", QStringLiteral("auth/logout"), FakeAnswer::json(200, "{}").heldUntil(answerLogout));
        // Measurements are refused with a 401 as if the session had already ended on the server.
        f.server.on("GET", QStringLiteral("api/v1/measurements"), FakeAnswer::json(401, R"({"detail":"Nicht angemeldet."})"));
        QStringList statuses;
        QObject::connect(f.store.get(), &TorvaneStore::statusChanged, [&] { statuses.append(f.store->status()); });
        // Three keychain calls pass and the fourth, deleting this device's bridge token, fails.
        f.keychain->failNext(keychainFailure, 3); // this device's bridge token stays

        auto first = f.session->logout();
        // Waits until the first logout's request reaches the server, so the second logout starts
        // while it is pending.
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("POST", QStringLiteral("auth/logout")) == 1; }));
        auto second = f.session->logout();
        // The server has already ended the session: what the app still asks is refused.
        awaitTask(f.store->loadMeasurements({}, {}));
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        answerLogout->set();
        awaitTask(std::move(first));
        awaitTask(std::move(second));

        // Both logouts share one server request.
        QCOMPARE(f.requestCount("POST", QStringLiteral("auth/logout")), 1);
        QVERIFY(!f.store->user());
        QCOMPARE(f.item(f.bridgeAccount(QStringLiteral("user-1"))), std::optional(QStringLiteral("bridge-1")));
        QVERIFY2(f.store->status().startsWith(QStringLiteral("Der sichere Schlüsselspeicher")), qPrintable(f.store->status()));
        QCOMPARE(f.store->errorMessage(), std::optional(f.store->status()));
        // The "Abgemeldet" status is never shown, since the keychain failure replaces it.
        QVERIFY2(!statuses.contains(QStringLiteral("Abgemeldet")), qPrintable(statuses.join(u" | ")));
    }

    void expiredSessionSignsOutAndDeletesItems()
    {
        SessionFixture f;
        f.signIn();
        f.plant(keychainAccount::sessionToken(f.origin()), QStringLiteral("tok-1"));
        // The user is dropped at once; deleting the keychain items finishes later, so the test
        // waits for isSigningOut to clear.
        f.store->handleError(std::make_exception_ptr(APIClientError::authenticationExpired()));
        QVERIFY(!f.store->user());
        QVERIFY(QTest::qWaitFor([&] { return !f.store->isSigningOut(); }));
        QVERIFY(!f.item(keychainAccount::sessionToken(f.origin())));
        // The status shows the expiry message, not the one for a sign-out.
        QCOMPARE(f.store->status(), APIClientError::authenticationExpired().description());
    }
};

BREVARO_TEST_GUILESS_MAIN(SessionState)

} // namespace brevaro::test

#include "tst_sessionstate.moc"
