// The health store closes while the desktop's screen is locked: the lock signal of either desktop
// family reaches it over the session bus.
#include "platform/healthstore/ScreenLockWatcher.h"
#include "support/HealthStoreFixture.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

namespace brevaro {

class TestScreenLock : public QObject
{
    Q_OBJECT

private slots:
    void lockAndUnlock_data();
    void lockAndUnlock();
};

void TestScreenLock::lockAndUnlock_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    // Both rows send the same ActiveChanged signal, each on its own desktop family's path and
    // interface.
    QTest::newRow("freedesktop") << "/org/freedesktop/ScreenSaver" << "org.freedesktop.ScreenSaver";
    QTest::newRow("gnome") << "/org/gnome/ScreenSaver" << "org.gnome.ScreenSaver";
}

void TestScreenLock::lockAndUnlock()
{
    QFETCH(QString, path);
    QFETCH(QString, interface);
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus");
    test::HealthStoreFixture health;
    ScreenLockWatcher watcher(*health.store);
    // The watcher only listens once start has been called.
    QVERIFY(!watcher.isWatching());
    watcher.start();
    QVERIFY(watcher.isWatching());

    const auto send = [&](bool active) {
        // A signal without a destination is broadcast on the session bus, so the watcher receives
        // it as it would from a real screensaver.
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActiveChanged"));
        signal << active;
        QVERIFY(QDBusConnection::sessionBus().send(signal));
    };
    send(true);
    // QTRY because bus delivery runs through the event loop: an active lock must close protected
    // data, and the inactive signal must reopen it.
    QTRY_VERIFY(!health.store->isProtectedDataAvailable());
    send(false);
    QTRY_VERIFY(health.store->isProtectedDataAvailable());
}

BREVARO_TEST_GUILESS_MAIN(TestScreenLock)

} // namespace brevaro

#include "tst_screenlock.moc"
