// Sign-in, a new start and sign-out against a real Secret Service (a throwaway gnome-keyring that
// scripts/test starts): every keychain call suspends here, as it does for users.

#include "support/SessionFixture.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

class SessionWithSecretService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("BREVARO_SECRET_SERVICE") != u"1")
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
    }

    void signInRestartAndSignOut()
    {
        SessionFixture f(true);
        f.serveRefresh();
        f.serveSession("POST", QStringLiteral("auth/password/login"), QStringLiteral("user-1"), QStringLiteral("tok-1"));
        f.server.on("GET", QStringLiteral("auth/me"), jsonAnswer(signedInAnswer(QStringLiteral("user-1"))));
        f.server.on("POST", QStringLiteral("auth/logout"), FakeAnswer::json(200, "{}"));
        const KeychainStore keychain;
        const QString tokenAccount = keychainAccount::sessionToken(f.origin());

        QVERIFY(f.run(QStringLiteral("Passwort-Anmeldung"), [&] {
            return f.session->signInWithPassword(QStringLiteral("erika@example.org"), QStringLiteral("geheim"));
        }));
        QCOMPARE(awaitTask(keychain.read(tokenAccount, false)), std::optional<QString>(QStringLiteral("tok-1")));

        // A new start finds the session in the keychain and confirms it with the server.
        f.restartProgram();
        QCOMPARE(f.store->accessToken(), QStringLiteral("tok-1"));
        QCOMPARE(f.store->sessionUserID(), QStringLiteral("user-1"));
        awaitTask(f.session->bootstrapSession());
        QVERIFY(f.store->user());

        awaitTask(f.session->logout());
        QCOMPARE(f.store->status(), QStringLiteral("Abgemeldet"));
        QVERIFY(!f.store->user());
        QCOMPARE(awaitTask(keychain.read(tokenAccount, false)), std::optional<QString>());
        QCOMPARE(awaitTask(keychain.read(keychainAccount::sessionUser(f.origin()), false)), std::optional<QString>());

        // And a start after the sign-out has nothing to restore.
        f.restartProgram();
        QVERIFY(f.store->accessToken().isEmpty());
    }
};

BREVARO_TEST_GUILESS_MAIN(SessionWithSecretService)

} // namespace brevaro::test

#include "tst_session_secretservice.moc"
