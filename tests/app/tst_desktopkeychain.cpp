// The desktop's keychain is chosen on its first use, not at start: without a Secret Service the
// items stay in memory for the run and the user is told once.

#include "api/KeychainStore.h"
#include "app/DesktopKeychain.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

class TestDesktopKeychain : public QObject
{
    Q_OBJECT

private slots:
    void withoutSecretServiceKeepsItemsInMemory();
};

void TestDesktopKeychain::withoutSecretServiceKeepsItemsInMemory()
{
    int asked = 0;
    int told = 0;
    const auto keychain = std::make_shared<DesktopKeychain>([&] { ++told; }, [&] {
        ++asked;
        return false;
    });
    const KeychainStore store(keychain);
    QCOMPARE(asked, 0);

    awaitTask(store.save(QStringLiteral("geheim"), QStringLiteral("token"), false, true));
    QCOMPARE(awaitTask(store.read(QStringLiteral("token"), false)), std::optional<QString>(QStringLiteral("geheim")));
    awaitTask(store.deleteItem(QStringLiteral("token"), false));
    QCOMPARE(awaitTask(store.read(QStringLiteral("token"), false)), std::nullopt);
    QCOMPARE(asked, 1);
    QCOMPARE(told, 1);
}

BREVARO_TEST_GUILESS_MAIN(TestDesktopKeychain)

} // namespace brevaro::test

#include "tst_desktopkeychain.moc"
