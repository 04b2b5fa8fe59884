// Provider sign-in in the browser with PKCE, the magic link, and the pending login that alone may
// accept a callback.

#include "support/SessionFixture.h"

#include "platform/AuthenticationError.h"
#include "session/PendingLogin.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace brevaro::test {

namespace {

// Server path of the code exchange; providerSignIn and callbackFromOutside serve it, then read or
// count the requests sent there.
const QString exchangePath = QStringLiteral("auth/mobile/exchange");

// Builds a fixed pending login for the given callback mode; callbackCheck measures every row's
// lateness from its expiresAt and expects its state and origin in the callback.
MobileLoginTransaction transaction(const QString &mode)
{
    MobileLoginTransaction pending;
    pending.state = QStringLiteral("state-1");
    pending.codeVerifier = QStringLiteral("verifier");
    pending.origin = QStringLiteral("https://torvane.example");
    pending.callbackMode = mode;
    pending.expiresAt = Timestamp(std::chrono::seconds(2000000000));
    return pending;
}

QString messageOf(AuthenticationError::Kind kind)
{
    return AuthenticationError(kind).description();
}

} // namespace

// Exercises PKCE values, callback checks, the stored pending-login form, browser sign-in for two
// providers, cancelling, magic links and callbacks that arrive without a running browser session.
class WebSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A known verifier must map to a known challenge through codeChallenge(), which under the S256
    // method is the unpadded base64url SHA-256 of the verifier; fresh tokens are checked for
    // length and for differing between two calls.
    void codeChallengeIsRfc7636()
    {
        MobileLoginTransaction pending;
        pending.codeVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
        QCOMPARE(pending.codeChallenge(), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        const QString token = MobileLoginTransaction::randomURLSafeToken();
        // 43 characters is the length of 32 bytes in unpadded base64url and the shortest verifier
        // PKCE accepts.
        QCOMPARE(token.size(), 43);
        QVERIFY(token != MobileLoginTransaction::randomURLSafeToken());
    }

    void callbackCheck_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<int>("lateBy"); // seconds after the expiry; negative: before it
        QTest::addColumn<QString>("result"); // the code, or the error's message
        const QString ok = QStringLiteral("https://torvane.example/auth/mobile/callback?state=state-1&code=abc");
        // In https mode scheme, host, port and path must match the origin's callback exactly, so
        // plain http, port 8443 or a trailing slash already fails.
        QTest::newRow("https accepted") << "https" << ok << -1 << "abc";
        // Lateness 0 makes the check time equal expiresAt, which already counts as expired, so the
        // deadline is exclusive.
        QTest::newRow("exactly at the expiry") << "https" << ok << 0 << messageOf(AuthenticationError::Kind::transactionExpired);
        QTest::newRow("another host") << "https" << "https://evil.example/auth/mobile/callback?state=state-1&code=abc" << -1
                                      << messageOf(AuthenticationError::Kind::invalidCallback);
        QTest::newRow("plain http") << "https" << "http://torvane.example/auth/mobile/callback?state=state-1&code=abc" << -1
                                    << messageOf(AuthenticationError::Kind::invalidCallback);
        QTest::newRow("another port") << "https" << "https://torvane.example:8443/auth/mobile/callback?state=state-1&code=abc"
                                      << -1 << messageOf(AuthenticationError::Kind::invalidCallback);
        QTest::newRow("trailing slash") << "https" << "https://torvane.example/auth/mobile/callback/?state=state-1&code=abc"
                                        << -1 << messageOf(AuthenticationError::Kind::invalidCallback);
        // Custom mode accepts the scheme in upper case and any path, but the host must be auth, as
        // the next row shows.
        QTest::newRow("custom, any path") << "custom" << "TORVANE://auth/whatever?state=state-1&code=abc" << -1 << "abc";
        QTest::newRow("custom, wrong host") << "custom" << "torvane://login?state=state-1&code=abc" << -1
                                            << messageOf(AuthenticationError::Kind::invalidCallback);
        // With the state given twice only the first value is checked, so a later matching copy
        // does not rescue it.
        QTest::newRow("first state wrong") << "custom" << "torvane://auth?state=nope&state=state-1&code=abc" << -1
                                           << messageOf(AuthenticationError::Kind::stateMismatch);
        // A code parameter that is present but empty is reported as a missing code.
        QTest::newRow("empty code") << "custom" << "torvane://auth?state=state-1&code=" << -1
                                    << messageOf(AuthenticationError::Kind::missingCode);
    }
    void callbackCheck()
    {
        QFETCH(QString, mode);
        QFETCH(QString, callback);
        QFETCH(int, lateBy);
        QFETCH(QString, result);
        const MobileLoginTransaction pending = transaction(mode);
        QString outcome;
        try {
            // The check time is the expiry shifted by lateBy seconds; an error is turned into its
            // message so one comparison covers both outcomes.
            outcome = authorizationCode(pending, QUrl(callback), pending.expiresAt + std::chrono::seconds(lateBy));
        } catch (const AuthenticationError &error) {
            outcome = error.description();
        }
        QCOMPARE(outcome, result);
    }

    void storedFormRoundTripsAndRejectsDamage()
    {
        const MobileLoginTransaction pending = transaction(QStringLiteral("https"));
        // Encoding then decoding must give back an equal transaction.
        const QString stored = encodePendingLogin(pending);
        QCOMPARE(decodePendingLogin(stored), std::optional(pending));
        // The stored form is base64 of a JSON object, so it can be read back directly here.
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromBase64(stored.toLatin1())).object();
        // The expiry is stored as seconds less a fixed offset of 978307200, not as raw Unix
        // seconds: 2000000000 becomes 1021692800.
        QCOMPARE(object.value(QStringLiteral("expiresAt")).toDouble(), 2000000000.0 - 978307200.0);
        // Text that is not base64 JSON, a state of the wrong type with the other fields absent,
        // and an expiry of 1e300 that no timestamp can hold each decode to no value.
        QVERIFY(!decodePendingLogin(QStringLiteral("%%%")));
        QVERIFY(!decodePendingLogin(QString::fromLatin1(QByteArray("{\"state\":1}").toBase64())));
        const QByteArray farFuture = R"({"state":"s","codeVerifier":"v","origin":"o","callbackMode":"custom","expiresAt":1e300})";
        QVERIFY(!decodePendingLogin(QString::fromLatin1(farFuture.toBase64())));
    }

    void providerSignIn_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("microsoft") << "microsoft";
        QTest::newRow("google") << "google";
    }
    // Runs a provider sign-in against the fixture's fake browser and server, which answer refresh
    // and exchange, and follows the PKCE values from the authorize URL to the exchange body.
    void providerSignIn()
    {
        QFETCH(QString, provider);
        SessionFixture f;
        f.serveRefresh();
        f.serveSession("POST", exchangePath, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        TorvaneStore::Operation operation = [&] {
            return provider == u"google" ? f.session->signInWithGoogle() : f.session->signInWithMicrosoft();
        };
        auto signIn = f.store->runAction(QStringLiteral("Google-Anmeldung"), false, operation);
        // The sign-in keeps running; the first opened URL shows that the browser session has
        // started.
        QVERIFY(QTest::qWaitFor([&] { return !f.openedURLs.isEmpty(); }));

        const QUrl authorize = f.openedURLs.first();
        QCOMPARE(authorize.path(), QStringLiteral("/auth/") + provider + QStringLiteral("/start"));
        const auto items = QUrlQuery(authorize).queryItems();
        QStringList names;
        for (const auto &item : items)
            names << item.first;
        // The query must hold exactly these names, in this order.
        QCOMPARE(names, (QStringList{"client", "mobile_state", "code_challenge", "code_challenge_method", "callback_mode"}));
        const QUrlQuery query(authorize);
        // Provider sign-in asks for the custom-scheme callback.
        QCOMPARE(query.queryItemValue(QStringLiteral("callback_mode")), QStringLiteral("custom"));
        // While the browser is open the pending login sits in the keychain under the origin's
        // mobile-login account, and the challenge sent must be derived from its verifier.
        const auto pending = decodePendingLogin(*f.item(keychainAccount::mobileLogin(f.origin())));
        QVERIFY(pending);
        QCOMPARE(query.queryItemValue(QStringLiteral("mobile_state")), pending->state);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")), pending->codeChallenge());

        // A link of another kind is left to the app; the callback ends the browser session.
        QVERIFY(!f.browser().deliverCallback(QUrl(QStringLiteral("https://elsewhere.example/"))));
        // A custom-scheme callback carrying the stored state is taken, which lets the awaited
        // sign-in finish.
        QVERIFY(f.browser().deliverCallback(QUrl(QStringLiteral("torvane://auth?state=") + pending->state
                                                 + QStringLiteral("&code=code-1"))));
        QVERIFY(awaitTask(std::move(signIn)));

        // The exchange carries the code from the callback together with the stored state and
        // verifier, so the server can match the verifier to the earlier challenge.
        const QJsonObject body
            = QJsonDocument::fromJson(f.server.requestsTo("POST", exchangePath).first().body).object();
        QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("code-1"));
        QCOMPARE(body.value(QStringLiteral("state")).toString(), pending->state);
        QCOMPARE(body.value(QStringLiteral("code_verifier")).toString(), pending->codeVerifier);
        QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
        // After success the pending login is removed and the token from the exchange is stored.
        QVERIFY(!f.item(keychainAccount::mobileLogin(f.origin())));
        QCOMPARE(f.item(keychainAccount::sessionToken(f.origin())), std::optional(QStringLiteral("tok-1")));
    }

    // Cancelling the browser ends the sign-in without success and without any server request.
    void cancelledBrowserSendsNothing()
    {
        SessionFixture f;
        TorvaneStore::Operation operation = [&] { return f.session->signInWithMicrosoft(); };
        auto signIn = f.store->runAction(QStringLiteral("Microsoft-Anmeldung"), false, operation);
        QVERIFY(QTest::qWaitFor([&] { return !f.openedURLs.isEmpty(); }));
        f.browser().cancel();
        QVERIFY(!awaitTask(std::move(signIn)));
        QCOMPARE(int(f.server.requests().size()), 0);
        QVERIFY(!f.store->errorMessage()); // a cancel is no error
        QVERIFY(f.item(keychainAccount::mobileLogin(f.origin()))); // left until replaced
    }

    // Two server answers: a plain acknowledgement, and one with demo_link, whose escaped slashes
    // decode to the plain link shown in the status.
    void magicLink_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("sent") << QByteArray(R"({"status":"ok","detail":"x"})")
                              << "Magic Link gesendet – öffne ihn auf diesem iPhone";
        QTest::newRow("demo server") << QByteArray("{\"status\":\"ok\",\"detail\":\"x\",\"demo_link\":\"https:\\/\\/d\\/l\"}")
                                     << "Demo-Link: https://d/l";
    }
    void magicLink()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        SessionFixture f;
        f.server.on("POST", QStringLiteral("auth/magic-link/request"), FakeAnswer::json(200, answer));
        // f.run executes the action and reports success; the status line then holds the text
        // chosen from the answer.
        QVERIFY(f.run(QStringLiteral("Magic Link"), [&] { return f.session->requestMagicLink(QStringLiteral("e@x.org")); }));
        QCOMPARE(f.store->status(), status);
        const auto pending = decodePendingLogin(*f.item(keychainAccount::mobileLogin(f.origin())));
        // Magic links use the https callback mode, and the request carries the stored state and
        // the challenge of its verifier.
        QCOMPARE(pending->callbackMode, QStringLiteral("https"));
        const QJsonObject body = QJsonDocument::fromJson(
                                     f.server.requestsTo("POST", QStringLiteral("auth/magic-link/request")).first().body)
                                     .object();
        QCOMPARE(body.value(QStringLiteral("mobile_state")).toString(), pending->state);
        QCOMPARE(body.value(QStringLiteral("code_challenge")).toString(), pending->codeChallenge());
    }

    void callbackFromOutside_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message"); // empty: signed in
        QTest::newRow("matching") << true << "" << "";
        QTest::newRow("state of another login") << true << "other" << messageOf(AuthenticationError::Kind::stateMismatch);
        QTest::newRow("nothing started here") << false << "" << messageOf(AuthenticationError::Kind::missingTransaction);
    }
    // A callback arriving by itself, not through a running browser session, is accepted only
    // against the stored pending login.
    void callbackFromOutside()
    {
        QFETCH(bool, stored);
        QFETCH(QString, state);
        QFETCH(QString, message);
        SessionFixture f;
        f.serveRefresh();
        f.serveSession("POST", exchangePath, QStringLiteral("user-1"), QStringLiteral("tok-1"));
        // Stores a pending login in custom mode, as a sign-in does before opening the browser.
        MobileLoginTransaction pending = awaitTask(f.session->startMobileLoginTransaction(QStringLiteral("custom")));
        // Replacing the stored entry with unreadable data makes it count as no pending login at
        // all.
        if (!stored)
            f.keychain->plant(keychainAccount::mobileLogin(f.origin()), false, "damaged");
        // An empty state column means the stored state is used.
        const QUrl callback(QStringLiteral("torvane://auth?state=") + (state.isEmpty() ? pending.state : state)
                            + QStringLiteral("&code=c"));

        const bool ran = f.run(QStringLiteral("E-Mail-Anmeldung"), [&] { return f.session->handleMobileLoginCallback(callback); });

        // Success signs in and removes the pending login; any failure shows its message, sends no
        // exchange and keeps the pending login for a later callback.
        QCOMPARE(ran, message.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
            QVERIFY(!f.item(keychainAccount::mobileLogin(f.origin())));
        } else {
            QCOMPARE(f.store->status(), message);
            QCOMPARE(f.requestCount("POST", exchangePath), 0);
            QVERIFY(f.item(keychainAccount::mobileLogin(f.origin())));
        }
    }
};

BREVARO_TEST_GUILESS_MAIN(WebSignIn)

} // namespace brevaro::test

#include "tst_websignin.moc"
