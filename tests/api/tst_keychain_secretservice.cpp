// The keychain store against a real Secret Service (a throwaway gnome-keyring that scripts/test
// starts); skipped when none runs.

#include "api/KeychainStore.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>
#include <QUuid>

namespace brevaro::test {

class SecretServiceKeychainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The test runs only when this variable is exactly 1. Any other value, or none at all,
        // skips every test in the class.
        if (qEnvironmentVariable("BREVARO_SECRET_SERVICE") != u"1")
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
    }

    void keepsUpdatesAndDeletesItems()
    {
        const KeychainStore store;
        // A fresh UUID in the key keeps each run apart from items that earlier runs or other
        // programs left in the same keychain.
        const QString key = QStringLiteral("test|") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QCOMPARE(awaitTask(store.read(key, false)), std::optional<QString>());
        awaitTask(store.save(QStringLiteral("erstes Geheimnis"), key, false, true));
        QCOMPARE(awaitTask(store.read(key, false)), std::optional<QString>(QStringLiteral("erstes Geheimnis")));
        // The last flag flips from true to false here, yet the read below still finds a single
        // value under the key.
        awaitTask(store.save(QStringLiteral("zweites"), key, false, false));
        QCOMPARE(awaitTask(store.read(key, false)), std::optional<QString>(QStringLiteral("zweites")));
        // The synchronizable twin is a separate item.
        QCOMPARE(awaitTask(store.read(key, true)), std::optional<QString>());
        awaitTask(store.save(QStringLiteral("sync"), key, true, true));
        QCOMPARE(awaitTask(store.read(key, true)), std::optional<QString>(QStringLiteral("sync")));
        QCOMPARE(awaitTask(store.read(key, false)), std::optional<QString>());
        // An empty text removes the synchronizable item instead of storing an empty secret, so the
        // read after it finds nothing.
        awaitTask(store.save(QString(), key, true, true));
        QCOMPARE(awaitTask(store.read(key, true)), std::optional<QString>());
        // Removes the local item too; the read above already found it absent, and deleting a
        // missing item raises no error.
        awaitTask(store.deleteItem(key, false));
    }
};

BREVARO_TEST_GUILESS_MAIN(SecretServiceKeychainTest)

} // namespace brevaro::test

#include "tst_keychain_secretservice.moc"
