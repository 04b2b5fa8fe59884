// The narration's now-playing information and remote commands over MPRIS, on the test's own
// session bus (dbus-run-session): read and called from a second connection, as a desktop would.
#include "narration/MprisNowPlaying.h"
#include "support/TestMain.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace brevaro {

// Publishes an MprisNowPlaying object on the session bus and reads it from a separate client
// connection. It checks the properties that come from setInfo, and that remote Player calls arrive
// as the center's request signals.
class MprisTest : public QObject
{
    Q_OBJECT

    // Asked without introspection: a QDBusInterface would block this thread, which serves the player.
    QDBusPendingCall send(const QString &service, const QString &interface, const QString &method,
                          const QVariantList &arguments)
    {
        // A connection of its own, named client, so the call travels through the bus as it would
        // from another program. connectToBus with an existing name reuses that connection on later
        // calls.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
        QDBusMessage message = QDBusMessage::createMethodCall(service, QString::fromLatin1(MprisNowPlaying::objectPath),
                                                              interface, method);
        message.setArguments(arguments);
        // Returns at once. Callers poll isFinished through qWaitFor, which keeps this thread's
        // event loop running so the player object on it can answer.
        return client.asyncCall(message);
    }

    QVariant property(const QString &service, const QString &name)
    {
        QDBusPendingReply<QDBusVariant> reply = send(service, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"),
                                                     {QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
        // On a timeout or a D-Bus error, an invalid QVariant comes back, so the caller's
        // comparison fails instead of hanging.
        if (!QTest::qWaitFor([&] { return reply.isFinished(); }, 5000) || reply.isError())
            return {};
        return reply.value().variant();
    }

    void call(const QString &service, const QString &method, const QVariantList &arguments = {})
    {
        QDBusPendingCall pending = send(service, QStringLiteral("org.mpris.MediaPlayer2.Player"), method, arguments);
        // Only checks that the call finished. An error reply still passes, which the refused
        // SetPosition below relies on.
        QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
    }

private Q_SLOTS:
    void propertiesAndCommands()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No session bus (run under dbus-run-session).");
        // The process id in the service name keeps it distinct from other test processes on the
        // same bus.
        MprisNowPlaying center(QDBusConnection::sessionBus(), QStringLiteral("brevaro_test_%1").arg(getpid()));
        QVERIFY(center.isRegistered());
        const QString service = center.serviceName();
        QCOMPARE(property(service, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

        center.setInfo({{QStringLiteral("title"), QStringLiteral("Am Pass")}, {QStringLiteral("artist"), QStringLiteral("Brevaro")},
                        {QStringLiteral("elapsed"), 12.5}, {QStringLiteral("duration"), 60.0}, {QStringLiteral("rate"), 1.0}});
        QCOMPARE(property(service, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        // MPRIS positions are in microseconds, so an elapsed time of 12.5 s reads as 12'500'000.
        QCOMPARE(property(service, QStringLiteral("Position")).toLongLong(), 12'500'000);
        const QVariant metadataValue = property(service, QStringLiteral("Metadata"));
        QVariantMap metadata;
        // Metadata arrives as a D-Bus dictionary wrapped in a QDBusArgument and is streamed out
        // into a QVariantMap.
        metadataValue.value<QDBusArgument>() >> metadata;
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Am Pass"));
        // The 60.0 s duration appears under mpris:length as 60'000'000 µs.
        QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 60'000'000);

        QSignalSpy play(&center, &NowPlayingCenter::playRequested);
        QSignalSpy pause(&center, &NowPlayingCenter::pauseRequested);
        QSignalSpy position(&center, &NowPlayingCenter::positionRequested);
        call(service, QStringLiteral("Pause"));
        QTRY_COMPARE(pause.size(), 1);
        call(service, QStringLiteral("Play"));
        QTRY_COMPARE(play.size(), 1);
        call(service, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(MprisNowPlaying::trackPath))), qlonglong(9'999'000'000)});
        QTRY_COMPARE(position.size(), 1);
        QCOMPARE(position.front().front().toDouble(), 9999.0);
        // Another track's position is refused.
        call(service, QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other"))), qlonglong(1)});
        // Gives a wrongly delivered signal time to arrive before checking that none did.
        QTest::qWait(100);
        QCOMPARE(position.size(), 1);

        // Clearing the info turns the status back to Stopped.
        center.setInfo({});
        QCOMPARE(property(service, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    }
};

BREVARO_TEST_GUILESS_MAIN(MprisTest)

} // namespace brevaro

#include "tst_mpris.moc"
