// The keychain store's rules over the in-memory keychain: update before add, empty means delete,
// synchronizable twins, invalid stored values, and the German texts of failures.

#include "api/InMemoryKeychain.h"
#include "api/KeychainStore.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

class KeychainStoreRules : public QObject
{
    Q_OBJECT

    std::shared_ptr<InMemoryKeychain> m_memory;
    // The store starts with no keychain only because the member needs a value; init replaces it
    // before every test.
    KeychainStore m_store{nullptr};

private Q_SLOTS:
    void init()
    {
        // A new in-memory keychain for each test function and data row, so item counts and planted
        // items never carry over.
        m_memory = std::make_shared<InMemoryKeychain>();
        m_store = KeychainStore(m_memory);
    }
    void savesReadsAndDeletes();
    void savingTwiceUpdatesTheOneItem_data();
    void savingTwiceUpdatesTheOneItem();
    void theEmptyTextDeletes();
    void synchronizableItemsAreApart();
    void storedValuesThatAreNoTextAreRefused();
    void failuresNameTheirStep_data();
    void failuresNameTheirStep();
};

void KeychainStoreRules::savesReadsAndDeletes()
{
    const QString key = QStringLiteral("ios-session|https://h.example");
    QCOMPARE(awaitTask(m_store.read(key, false)), std::optional<QString>());
    awaitTask(m_store.save(QStringLiteral("geheim-ä"), key, false, true));
    QCOMPARE(awaitTask(m_store.read(key, false)), std::optional<QString>(QStringLiteral("geheim-ä")));
    awaitTask(m_store.deleteItem(key, false));
    QCOMPARE(awaitTask(m_store.read(key, false)), std::optional<QString>());
    // Deleting what is not there is no error.
    awaitTask(m_store.deleteItem(key, false));
}

void KeychainStoreRules::savingTwiceUpdatesTheOneItem_data()
{
    QTest::addColumn<bool>("synchronizable");
    QTest::addColumn<bool>("afterFirstUnlock");
    QTest::addColumn<int>("accessibility");

    // The last column is the accessibility the second save must leave. For the synchronizable row
    // it stays afterFirstUnlock whichever flag is passed.
    QTest::newRow("this device, after first unlock") << false << true
                                                     << int(KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    QTest::newRow("this device, while unlocked") << false << false << int(KeychainAccessibility::whenUnlockedThisDeviceOnly);
    QTest::newRow("synchronizable") << true << false << int(KeychainAccessibility::afterFirstUnlock);
}

void KeychainStoreRules::savingTwiceUpdatesTheOneItem()
{
    QFETCH(bool, synchronizable);
    QFETCH(bool, afterFirstUnlock);
    QFETCH(int, accessibility);

    // The first save passes the opposite flag, so the check below shows that the update rewrote
    // accessibility as well as data. For example, row two saves eins with true, then zwei with
    // false, and expects whenUnlockedThisDeviceOnly.
    awaitTask(m_store.save(QStringLiteral("eins"), QStringLiteral("k"), synchronizable, !afterFirstUnlock));
    awaitTask(m_store.save(QStringLiteral("zwei"), QStringLiteral("k"), synchronizable, afterFirstUnlock));
    // One item means the second save updated the first one instead of adding a duplicate.
    QCOMPARE(m_memory->itemCount(), 1);
    const auto item = m_memory->item(QStringLiteral("k"), synchronizable);
    QVERIFY(item);
    QCOMPARE(item->data, QByteArray("zwei"));
    QCOMPARE(int(item->accessibility), accessibility);
}

void KeychainStoreRules::theEmptyTextDeletes()
{
    awaitTask(m_store.save(QStringLiteral("x"), QStringLiteral("k"), false, true));
    awaitTask(m_store.save(QString(), QStringLiteral("k"), false, true));
    QCOMPARE(awaitTask(m_store.read(QStringLiteral("k"), false)), std::optional<QString>());

    // Synchronizable: both twins go.
    m_memory->plant(QStringLiteral("t"), true, "a");
    // Both twins are planted directly, not through the store, so both exist before the empty save.
    m_memory->plant(QStringLiteral("t"), false, "b");
    // An empty text with synchronizable set removes the synchronizable item and its local twin,
    // leaving zero items.
    awaitTask(m_store.save(QString(), QStringLiteral("t"), true, true));
    QCOMPARE(m_memory->itemCount(), 0);
}

void KeychainStoreRules::synchronizableItemsAreApart()
{
    awaitTask(m_store.save(QStringLiteral("sync"), QStringLiteral("k"), true, true));
    QCOMPARE(awaitTask(m_store.read(QStringLiteral("k"), false)), std::optional<QString>());
    QCOMPARE(awaitTask(m_store.read(QStringLiteral("k"), true)), std::optional<QString>(QStringLiteral("sync")));

    // Adding a synchronizable item removes its local twin first.
    m_memory->plant(QStringLiteral("legacy"), false, "old");
    // Saving synchronizable over an existing local item must not leave two values under one key,
    // so the local item is expected to be gone.
    awaitTask(m_store.save(QStringLiteral("new"), QStringLiteral("legacy"), true, true));
    QVERIFY(!m_memory->item(QStringLiteral("legacy"), false));
    QCOMPARE(m_memory->item(QStringLiteral("legacy"), true)->data, QByteArray("new"));
}

void KeychainStoreRules::storedValuesThatAreNoTextAreRefused()
{
    // Three raw bytes that are not valid UTF-8, so read must throw instead of returning mangled
    // text.
    m_memory->plant(QStringLiteral("bad"), false, QByteArray("\xff\xfe\xfd", 3));
    try {
        awaitTask(m_store.read(QStringLiteral("bad"), false));
        QFAIL("bytes that are not UTF-8 were read as text");
    } catch (const KeychainStoreError &error) {
        QCOMPARE(error.kind(), KeychainStoreError::Kind::invalidStoredValue);
        QCOMPARE(error.description(), QStringLiteral("Der sichere Schlüsselspeicher enthält einen ungültigen Wert."));
    }
}

void KeychainStoreRules::failuresNameTheirStep_data()
{
    QTest::addColumn<int>("step"); // 0 read, 1 save new, 2 save existing, 3 delete, 4 save synchronizable
    QTest::addColumn<int>("failingCall");
    QTest::addColumn<QString>("message");

    // Each expected message embeds the English name of the failing operation and the status that
    // failNext arms below.
    const auto text = [](const char *operation) {
        return QStringLiteral("Der sichere Schlüsselspeicher konnte den Vorgang %1 nicht ausführen: OSStatus -25308")
            .arg(QString::fromLatin1(operation));
    };
    QTest::newRow("read") << 0 << 0 << text("load");
    QTest::newRow("update") << 2 << 0 << text("update");
    // Call 1 fails for the add because the store first tries an update as call 0 and adds only
    // when that finds nothing.
    QTest::newRow("add") << 1 << 1 << text("save");
    QTest::newRow("delete") << 3 << 0 << text("delete");
    // A synchronizable save deletes the local twin as its second call, so failing call 1 surfaces
    // as delete legacy.
    QTest::newRow("delete legacy") << 4 << 1 << text("delete legacy");
}

void KeychainStoreRules::failuresNameTheirStep()
{
    QFETCH(int, step);
    QFETCH(int, failingCall);
    QFETCH(QString, message);

    // Only the update case needs an existing item; without one, the save would take the add path.
    if (step == 2)
        m_memory->plant(QStringLiteral("k"), false, "old");
    // Arms the in-memory keychain to return this status on the given call, counted from zero,
    // during the step below.
    m_memory->failNext(-25308, failingCall);
    try {
        switch (step) {
        case 0: awaitTask(m_store.read(QStringLiteral("k"), false)); break;
        case 1:
        case 2: awaitTask(m_store.save(QStringLiteral("v"), QStringLiteral("k"), false, true)); break;
        case 3: awaitTask(m_store.deleteItem(QStringLiteral("k"), false)); break;
        case 4: awaitTask(m_store.save(QStringLiteral("v"), QStringLiteral("k"), true, true)); break;
        }
        // Reached only if the step threw nothing.
        QFAIL("the keychain failure was swallowed");
    } catch (const KeychainStoreError &error) {
        QCOMPARE(error.kind(), KeychainStoreError::Kind::operationFailed);
        QCOMPARE(error.status(), -25308);
        QCOMPARE(error.description(), message);
    }
    // A failed save leaves the item as it was.
    if (step == 2)
        QCOMPARE(m_memory->item(QStringLiteral("k"), false)->data, QByteArray("old"));
}

BREVARO_TEST_GUILESS_MAIN(KeychainStoreRules)

} // namespace brevaro::test

#include "tst_keychainstore.moc"
