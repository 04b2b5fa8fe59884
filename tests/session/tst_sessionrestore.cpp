// The start-up restore of the session from the keychain, with the move of the legacy token.

#include "support/SessionFixture.h"

#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

#include <stdexcept>

namespace brevaro::test {

namespace {

// Start of the keychain failure message. Each restore row appends the failed operation ("load",
// "update" or "delete") and checks that the message begins with both.
const QString failurePrefix = QStringLiteral("Der sichere Schlüsselspeicher konnte den Vorgang ");

} // namespace

class SessionRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restore_data()
    {
        QTest::addColumn<QString>("scopedToken");
        QTest::addColumn<QString>("legacyToken");
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<int>("failAfter"); // backend calls before the one that fails; -1: none
        QTest::addColumn<bool>("deviceIDFails");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("userID");
        QTest::addColumn<QString>("failedOperation"); // empty: no error shown
        QTest::addColumn<bool>("legacyLeft");

        QTest::newRow("token and user") << "tok-1" << "" << "user-1" << -1 << false << "tok-1" << "user-1" << "" << false;
        QTest::newRow("token, no user") << "tok-1" << "" << "" << -1 << false << "tok-1" << "" << "" << false;
        QTest::newRow("nothing stored") << "" << "" << "" << -1 << false << "" << "" << "" << false;
        // read scoped, read legacy, update scoped (absent), add scoped, remove legacy, read user
        QTest::newRow("legacy token moves") << "" << "old" << "user-1" << -1 << false << "old" << "user-1" << "" << false;
        // failAfter 4 lets the first four calls pass, so, in the order listed above, the fifth,
        // removing the legacy item, fails. Nothing is restored, the legacy item stays and the
        // error names "delete".
        QTest::newRow("legacy cannot be deleted") << "" << "old" << "user-1" << 4 << false << "" << "" << "delete" << true;
        // failAfter 0 fails the very first call, reading the scoped token, so no token and no user
        // are restored.
        QTest::newRow("token read fails") << "tok-1" << "" << "user-1" << 0 << false << "" << "" << "load" << false;
        // read scoped, update scoped (fails): the token stays, the user is not read
        QTest::newRow("re-save fails") << "tok-1" << "" << "user-1" << 1 << false << "tok-1" << "" << "update" << false;
        // The device ID loader throws as well. The device ID stays empty, and the error shown is
        // still the keychain's "load".
        QTest::newRow("device id fails too") << "tok-1" << "" << "user-1" << 0 << true << "" << "" << "load" << false;
    }
    void restore()
    {
        QFETCH(QString, scopedToken);
        QFETCH(QString, legacyToken);
        QFETCH(QString, storedUser);
        QFETCH(int, failAfter);
        QFETCH(bool, deviceIDFails);
        QFETCH(QString, token);
        QFETCH(QString, userID);
        QFETCH(QString, failedOperation);
        QFETCH(bool, legacyLeft);

        SessionFixture f;
        // Scoped items live under the account name, then "|", then the built-in server address;
        // the legacy token has the bare name.
        const QString origin = f.store->builtInServerAddress();
        if (!scopedToken.isEmpty())
            f.keychain->plant(QStringLiteral("ios-api-session|") + origin, false, scopedToken.toUtf8());
        if (!legacyToken.isEmpty())
            f.keychain->plant(QStringLiteral("ios-api-session"), false, legacyToken.toUtf8());
        if (!storedUser.isEmpty())
            f.keychain->plant(QStringLiteral("ios-api-session-user|") + origin, false, storedUser.toUtf8());
        if (failAfter >= 0)
            f.keychain->failNext(keychainFailure, failAfter);
        f.healthKit().loadHealthKitDeviceID = [deviceIDFails]() -> QCoro::Task<QString> {
            if (deviceIDFails)
                throw std::runtime_error("Gerätekennung nicht lesbar");
            co_return QStringLiteral("device-1");
        };

        awaitTask(f.session->restoreStoredSession());

        QCOMPARE(f.store->accessToken(), token);
        // An origin is recorded only together with a restored token.
        QCOMPARE(f.store->accessTokenOrigin(), token.isEmpty() ? QString() : origin);
        QCOMPARE(f.store->sessionUserID(), userID);
        QCOMPARE(f.store->healthKitDeviceID(), deviceIDFails ? QString() : QStringLiteral("device-1"));
        // Every row ends with the status "Bereit"; failures show only in errorMessage.
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));
        if (failedOperation.isEmpty())
            QVERIFY(!f.store->errorMessage());
        else
            QVERIFY2(f.store->errorMessage().value_or(QString()).startsWith(failurePrefix + failedOperation),
                     qPrintable(f.store->errorMessage().value_or(QStringLiteral("<none>"))));
        QCOMPARE(f.keychain->item(QStringLiteral("ios-api-session"), false).has_value(), legacyLeft);
        // After a move, the scoped item holds the legacy token's exact bytes.
        if (!legacyToken.isEmpty() && !legacyLeft)
            QCOMPARE(f.keychain->item(QStringLiteral("ios-api-session|") + origin, false)->data, legacyToken.toUtf8());
    }
};

BREVARO_TEST_GUILESS_MAIN(SessionRestore)

} // namespace brevaro::test

#include "tst_sessionrestore.moc"
