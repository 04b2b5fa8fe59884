// Password sign-in, registration, the read-only demo and the password change, end to end.

#include "support/SessionFixture.h"

#include "store/ServerAddress.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// Checks password sign-in, registration, demo sign-in and password change end to end through
// SessionFixture, the fake server and the fake keychain. Each test registers answers on the server
// and runs the session call through f.run with a label. It then inspects the recorded requests,
// the store's user, status and error, and the keychain items. A successful sign-in is followed by
// a summary refresh that must carry the new bearer token. Failure tests check whether earlier
// state is kept or cleared.
const QString loginPath = QStringLiteral("auth/password/login");
const QString registerPath = QStringLiteral("auth/password/register");
const QString demoPath = QStringLiteral("auth/demo");

} // namespace

class PasswordSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signIn_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        // Body keys are compared after sorting, so each list is written in alphabetical order.
        QTest::addColumn<QStringList>("bodyKeys");
        QTest::newRow("password") << "Passwort-Anmeldung" << loginPath
                                  << QStringList{"client", "email", "password"};
        QTest::newRow("registration") << "Registrierung" << registerPath
                                      << QStringList{"client", "display_name", "email", "password"};
    }
    void signIn()
    {
        QFETCH(QString, label);
        QFETCH(QString, path);
        QFETCH(QStringList, bodyKeys);
        SessionFixture f;
        f.serveRefresh();
        f.serveSession("POST", path, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        const QString email = QStringLiteral("erika@example.org");
        const QString password = QStringLiteral("geheim");
        // Both branches return the task of the session call, with the row's path choosing between
        // login and registration.
        TorvaneStore::Operation operation = [&]() -> QCoro::Task<void> {
            if (path == loginPath)
                return f.session->signInWithPassword(email, password);
            return f.session->registerWithPassword(email, password, QStringLiteral("Erika"));
        };

        // run returns whether the operation succeeded.
        QVERIFY(f.run(label, operation));

        const RecordedRequest request = f.server.requestsTo("POST", path).first();
        // The sign-in request carries neither a bearer token nor the device ID header.
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("X-Brevaro-Device-ID"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = bodyOf(request);
        QStringList keys = body.keys();
        keys.sort();
        QCOMPARE(keys, bodyKeys);
        // client is sent as ios in both rows.
        QCOMPARE(body.value(QStringLiteral("client")).toString(), QStringLiteral("ios"));
        QCOMPARE(body.value(QStringLiteral("email")).toString(), email);

        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
        QVERIFY(f.store->status().startsWith(QStringLiteral("Zuletzt aktualisiert ")));
        // The token from the server's answer is kept in the keychain under the origin's session
        // token account.
        QCOMPARE(f.item(keychainAccount::sessionToken(f.origin())), std::optional(QStringLiteral("tok-1")));
        // Exactly one summary fetch follows a successful sign-in.
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/summary")), 1);
        // The refresh after the sign-in carries the new session.
        QCOMPARE(f.server.requestsTo("GET", QStringLiteral("api/v1/summary")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));
    }

    void wrongPasswordKeepsSignedOut()
    {
        SessionFixture f;
        // The server's detail text nope is not shown; the status is the program's own
        // wrong-credentials text.
        f.server.on("POST", loginPath, FakeAnswer::json(401, R"({"detail":"nope"})"));
        QVERIFY(!f.run(QStringLiteral("Passwort-Anmeldung"),
                       [&] { return f.session->signInWithPassword(QStringLiteral("a"), QStringLiteral("b")); }));
        QVERIFY(!f.store->user());
        // Not the expired-session text: nobody was signed in.
        QCOMPARE(f.store->status(), QStringLiteral("E-Mail-Adresse oder Passwort ist falsch."));
        // One login request only, so the 401 is not retried, and nothing at all is written to the
        // keychain.
        QCOMPARE(int(f.server.requestsTo("POST", loginPath).size()), 1);
        QCOMPARE(f.keychain->itemCount(), 0);
    }

    void failedRefreshKeepsTheSession()
    {
        SessionFixture f;
        f.serveSession("POST", loginPath, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        f.serveRefresh();
        // The login succeeds but the summary answers 500, so run reports failure while the user
        // stays signed in and an error message is set.
        f.server.on("GET", QStringLiteral("api/v1/summary"), FakeAnswer::json(500, "{}"));
        QVERIFY(!f.run(QStringLiteral("Passwort-Anmeldung"),
                       [&] { return f.session->signInWithPassword(QStringLiteral("a"), QStringLiteral("b")); }));
        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
        QVERIFY(f.store->errorMessage());
    }

    void invalidServerSendsNothing()
    {
        SessionFixture f;
        f.signIn(QStringLiteral("user-0"), QStringLiteral("old"));
        // A server URL other than the fixture's server fails validation before any request, so the
        // earlier user-0 session is left as it was.
        f.store->setServerURL(QStringLiteral("https://elsewhere.example"));
        QVERIFY(!f.run(QStringLiteral("Passwort-Anmeldung"),
                       [&] { return f.session->signInWithPassword(QStringLiteral("a"), QStringLiteral("b")); }));
        QCOMPARE(f.store->status(), InvalidServerURLError().description());
        QCOMPARE(int(f.server.requests().size()), 0);
        QCOMPARE(f.store->user()->id, QStringLiteral("user-0"));
    }

    void demoReplacesSignedInUser()
    {
        SessionFixture f;
        f.serveRefresh(QStringLiteral("demo"));
        f.signIn(QStringLiteral("user-0"), QStringLiteral("old"));
        // A bridge token and a stored session user for user-0 are set up so that the test can see
        // the demo sign-in clear both.
        f.holdBridgeToken(QStringLiteral("user-0"), QStringLiteral("bridge-0"));
        f.plant(keychainAccount::sessionUser(f.origin()), QStringLiteral("user-0"));
        f.serveSession("POST", demoPath, QStringLiteral("demo"), QStringLiteral("tok-demo"));

        // QVERIFY2 prints the status text if the demo sign-in fails.
        QVERIFY2(f.run(QStringLiteral("Demo-Anmeldung"), [&] { return f.session->signInWithDemo(); }),
                 qPrintable(f.store->status()));

        QVERIFY(f.store->isDemoSession());
        QVERIFY(f.store->demoModeAvailable());
        QCOMPARE(f.store->user()->id, QStringLiteral("demo"));
        QVERIFY(f.session->bridgeToken().isEmpty());
        QVERIFY(f.store->sessionUserID().isEmpty());
        QVERIFY(!f.item(keychainAccount::sessionUser(f.origin())));
        // The raw keychain item is read so that its accessibility can be checked as well as its
        // data: the demo token is stored for this device only, while unlocked.
        const auto token = f.keychain->item(keychainAccount::sessionToken(f.origin()), false);
        QVERIFY(token);
        QCOMPARE(token->data, QByteArray("tok-demo"));
        QCOMPARE(token->accessibility, KeychainAccessibility::whenUnlockedThisDeviceOnly);
    }

    void demoKeychainFailureLeavesStoreReset()
    {
        SessionFixture f;
        f.signIn(QStringLiteral("user-0"), QStringLiteral("old"));
        f.serveSession("POST", demoPath, QStringLiteral("demo"), QStringLiteral("tok-demo"));
        // The next keychain call fails, so the demo token cannot be stored. The store ends with no
        // user at all rather than user-0, and the status names the keychain.
        f.keychain->failNext(keychainFailure);
        QVERIFY(!f.run(QStringLiteral("Demo-Anmeldung"), [&] { return f.session->signInWithDemo(); }));
        QVERIFY(!f.store->user());
        QVERIFY(f.store->status().startsWith(QStringLiteral("Der sichere Schlüsselspeicher")));
    }

    void changePassword()
    {
        SessionFixture f;
        f.signIn();
        f.server.on("PUT", QStringLiteral("api/v1/account/password"), FakeAnswer::json(200, "{}"));
        // The new password goes out in a PUT body under password, authorised with tok-1, the token
        // f.signIn() set up.
        QVERIFY(f.run(QStringLiteral("Passwort"), [&] { return f.session->changePassword(QStringLiteral("neu")); }));
        QCOMPARE(f.store->status(), QStringLiteral("Passwort aktualisiert"));
        const RecordedRequest request = f.server.requestsTo("PUT", QStringLiteral("api/v1/account/password")).first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(bodyOf(request).value(QStringLiteral("password")).toString(), QStringLiteral("neu"));
    }
};

BREVARO_TEST_GUILESS_MAIN(PasswordSignIn)

} // namespace brevaro::test

#include "tst_passwordsignin.moc"
