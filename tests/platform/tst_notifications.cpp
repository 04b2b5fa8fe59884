/*
 * Checks three parts of the desktop notification layer: the device token kept in an INI settings
 * file, the permission prompt whose first answer persists, and delivery of notifications over
 * D-Bus. Each test that keeps state gets its own numbered settings file in one temporary
 * directory. Reopening a QSettings on the same path then acts like an app restart, and no test
 * sees another's values. The delivery tests export a fake org.freedesktop.Notifications object
 * under a randomly named session-bus service and point a FreedesktopNotifier at that name. They
 * then check what reached Notify. Without a session bus, the delivery test skips rather than
 * fails.
 */
#include "platform/DeviceTokenSource.h"
#include "platform/FreedesktopNotifier.h"
#include "platform/NotificationPermissions.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace brevaro::test {

namespace {

// Stands in for the desktop's notification service on a name of its own.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Each Notify call appends to both lists, so index i of summaries and index i of bodies always
    // describe the same notification.
    QStringList summaries;
    QStringList bodies;

public Q_SLOTS:
    // The parameters follow the freedesktop Notify call: app name, replaces id, icon, summary,
    // body, actions, hints and timeout. Only summary and body are recorded; the rest are ignored.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        summaries.append(summary);
        bodies.append(body);
        // Returns the count after appending, so ids start at 1 and grow by one per call: the
        // second notification gets 2.
        return uint(summaries.size());
    }
};

} // namespace

class NotificationsTest : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole test case; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    int m_next = 0;

    // The pre-increment means the first call yields settings-1.ini and the next settings-2.ini, so
    // no two tests ever share a file.
    QString freshSettingsFile() { return m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_next)); }

private Q_SLOTS:
    // If the directory could not be created, every path from freshSettingsFile would be unusable,
    // so the whole case stops here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void theDeviceTokenStaysUntilReset()
    {
        const QString file = freshSettingsFile();
        QString token;
        {
            // The enclosing block destroys this QSettings and the source before the file is
            // reopened, so the second instance reads only what reached the file.
            QSettings settings(file, QSettings::IniFormat);
            DeviceTokenSource source(settings);
            token = source.deviceToken();
        }
        // anchoredPattern makes the whole token match: exactly 64 lowercase hex characters, so
        // uppercase or a 65th character fails.
        static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
        QVERIFY2(hex.match(token).hasMatch(), qPrintable(token));

        QSettings settings(file, QSettings::IniFormat);
        DeviceTokenSource again(settings);
        QCOMPARE(again.deviceToken(), token);
        // After reset the next deviceToken must be a new token in the same format, not the one
        // read back from the file.
        again.reset();
        const QString fresh = again.deviceToken();
        QVERIFY(hex.match(fresh).hasMatch());
        QVERIFY(fresh != token);
    }

    void registrationDeliversTheTokenLater()
    {
        QSettings settings(freshSettingsFile(), QSettings::IniFormat);
        DeviceTokenSource source(settings);
        QSignalSpy delivered(&source, &DeviceTokenSource::deviceTokenReceived);
        // Checking zero right after the call proves the signal is not emitted synchronously;
        // QTRY_COMPARE then runs the event loop until the single delivery arrives.
        source.registerForRemoteNotifications();
        QCOMPARE(delivered.size(), 0);
        QTRY_COMPARE(delivered.size(), 1);
        // The signal's first argument is the same token the source hands out directly.
        QCOMPARE(delivered.at(0).at(0).toString(), source.deviceToken());
    }

    // One row per possible first answer; the kept state must match that answer.
    void theFirstAnswerIsKeptAcrossStarts_data()
    {
        QTest::addColumn<bool>("userGrants");
        QTest::addColumn<NotificationPermission>("kept");
        QTest::newRow("granted") << true << NotificationPermission::granted;
        QTest::newRow("denied") << false << NotificationPermission::denied;
    }

    void theFirstAnswerIsKeptAcrossStarts()
    {
        QFETCH(bool, userGrants);
        QFETCH(NotificationPermission, kept);
        const QString file = freshSettingsFile();
        int asked = 0;
        // The lambda captures asked by reference, so both NotificationPermissions instances below
        // increment the same counter.
        const auto prompt = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return userGrants;
        };
        {
            QSettings settings(file, QSettings::IniFormat);
            NotificationPermissions permissions(settings, prompt);
            QCOMPARE(permissions.current(), NotificationPermission::notDetermined);
            QCOMPARE(awaitTask(permissions.request()), userGrants);
            QCOMPARE(permissions.current(), kept);
        }
        // Reopening the same file after the first instance is gone acts like a restart.
        QSettings settings(file, QSettings::IniFormat);
        NotificationPermissions later(settings, prompt);
        QCOMPARE(later.current(), kept);
        QCOMPARE(awaitTask(later.request()), userGrants);
        // The second request is answered from the stored decision, so the prompt ran once in
        // total.
        QCOMPARE(asked, 1);
    }

    void theSettingsPageChangesTheDecision()
    {
        QSettings settings(freshSettingsFile(), QSettings::IniFormat);
        // This prompt always refuses, so any later true can only come from the explicit set.
        NotificationPermissions permissions(settings, []() -> QCoro::Task<bool> { co_return false; });
        QSignalSpy changed(&permissions, &NotificationPermissions::changed);
        QVERIFY(!awaitTask(permissions.request()));
        permissions.set(NotificationPermission::granted);
        QVERIFY(awaitTask(permissions.request()));
        // Two changes: the refusal recorded by the first request and the set to granted; the
        // second request adds none.
        QCOMPARE(changed.size(), 2);
    }

    void withoutABusNothingIsShown()
    {
        // A connection name that was never opened gives a disconnected QDBusConnection, so the
        // notifier reports itself unavailable.
        FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("no-such-connection")));
        QVERIFY(!notifier.isAvailable());
        // Calling show on an unavailable notifier must simply return; nothing else is checked.
        notifier.show(QStringLiteral("Brevaro"), QStringLiteral("Nichts"));
    }

    void showsThroughTheNotificationService()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        // The random suffix keeps concurrent runs on one bus from failing to register the same
        // name.
        const QString service = QStringLiteral("net.quellmark.brevaro.test.n%1").arg(QRandomGenerator::global()->generate());
        FakeNotificationService fake;
        // ExportAllSlots exposes Notify at the well-known object path, where the notifier sends
        // its call.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(service));

        FreedesktopNotifier notifier(bus, service);
        QVERIFY(notifier.isAvailable());
        notifier.show(QStringLiteral("Brevaro"), QStringLiteral("Schlafanalyse bereit"));
        // QTRY because the D-Bus call reaches the fake only through the event loop.
        QTRY_COMPARE(fake.summaries, QStringList{QStringLiteral("Brevaro")});
        QCOMPARE(fake.bodies, QStringList{QStringLiteral("Schlafanalyse bereit")});

        // Releasing the name and path keeps later tests on the same bus from finding this fake.
        bus.unregisterService(service);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
};

BREVARO_TEST_GUILESS_MAIN(NotificationsTest)

} // namespace brevaro::test

#include "tst_notifications.moc"
