// The watch connection: latest context delivered once, user info in order and once across
// restarts, files with metadata and cancel, messages, and the local socket between two processes
// (peer of another user and oversize frames refused).
#include "support/WatchLinkFixture.h"
#include "platform/LinkMessage.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cstring>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace brevaro;
using namespace brevaro::test;

namespace {

QList<int> numbersOf(const std::vector<WatchDictionary> &items)
{
    QList<int> numbers;
    for (const auto &item : items)
        numbers << item.value(QStringLiteral("n")).toInt();
    return numbers;
}

// The numbers in order with repeats right after each other collapsed.
QList<int> distinct(const QList<int> &numbers)
{
    QList<int> result;
    for (int n : numbers) {
        if (result.isEmpty() || result.last() != n)
            result << n;
    }
    return result;
}

QList<int> oneTo(int n)
{
    QList<int> numbers;
    for (int i = 1; i <= n; ++i)
        numbers << i;
    return numbers;
}

// The "n" of every user-info line the tool printed.
QList<int> printedNumbers(const QByteArray &output)
{
    QList<int> numbers;
    for (const QByteArray &line : output.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(u"kind").toString() == u"userinfo")
            numbers << object.value(u"body").toObject().value(u"n").toInt();
    }
    return numbers;
}

} // namespace

class WatchConnectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void latestContextDeliveredOnce()
    {
        RecordingDelegate watchSide;
        WatchLinkPair pair;
        pair.setReachable(false);
        pair.watch->setDelegate(&watchSide);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_COMPARE(pair.phone->activationState(), WatchActivationState::activated);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!pair.phone->updateApplicationContext({{QStringLiteral("n"), i}}));
        pair.setReachable(true);
        QTRY_COMPARE(watchSide.count(watchSide.contexts), std::size_t(1));
        QTest::qWait(100);
        QCOMPARE(numbersOf(watchSide.copy(watchSide.contexts)), QList<int>{3});
        QCOMPARE(pair.watch->receivedApplicationContext().value(QStringLiteral("n")).toInt(), 3);
        // Reconnecting sends nothing again.
        pair.setReachable(false);
        pair.setReachable(true);
        QTest::qWait(100);
        QCOMPARE(watchSide.count(watchSide.contexts), std::size_t(1));
    }

    void refusedContextUpdates()
    {
        WatchLinkPair pair;
        QVERIFY(pair.phone->updateApplicationContext({{QStringLiteral("n"), 1}}).has_value());
        pair.phone->scriptContextFailure(QStringLiteral("kaputt"));
        pair.phone->activate();
        QTRY_COMPARE(pair.phone->activationState(), WatchActivationState::activated);
        QCOMPARE(pair.phone->updateApplicationContext({}), std::optional<QString>(QStringLiteral("kaputt")));
    }

    void scriptedActivationAndDeactivation()
    {
        RecordingDelegate phoneSide;
        WatchLinkPair pair;
        pair.phone->setDelegate(&phoneSide);
        pair.phone->scriptActivation(WatchActivationState::inactive);
        pair.phone->activate();
        QTRY_COMPARE(phoneSide.copy(phoneSide.activations), std::vector{WatchActivationState::inactive});
        QVERIFY(!pair.phone->isReachable());
    }

    void userInfoSurvivesARestartOfTheSender()
    {
        QTemporaryDir spool;
        RecordingDelegate watchSide;
        auto [phoneEnd, watchEnd] = InProcessTransport::makePair();
        InProcessTransport::setConnected(phoneEnd, false);
        {
            WatchLinkSession phone(spool.path(), [phoneEnd] { return std::make_unique<InProcessTransport>(phoneEnd); });
            phone.activate();
            for (int i = 1; i <= 50; ++i)
                phone.transferUserInfo({{QStringLiteral("n"), i}});
        }
        // The spool is this user's only.
        QCOMPARE(QFileInfo(spool.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        WatchLinkSession phone(spool.path(), [phoneEnd] { return std::make_unique<InProcessTransport>(phoneEnd); });
        WatchLinkSession watch({}, [watchEnd] { return std::make_unique<InProcessTransport>(watchEnd); });
        watch.setDelegate(&watchSide);
        phone.activate();
        watch.activate();
        InProcessTransport::setConnected(phoneEnd, true);
        QTRY_COMPARE(watchSide.count(watchSide.userInfos), std::size_t(50));
        QCOMPARE(numbersOf(watchSide.copy(watchSide.userInfos)), oneTo(50));
        watch.setDelegate(nullptr);
    }

    void messagesNeedAReachablePeer()
    {
        RecordingDelegate watchSide;
        watchSide.answer = [](const WatchDictionary &message, const WatchReply &reply) {
            reply(message);
            reply({{QStringLiteral("second"), true}});
        };
        WatchLinkPair pair;
        pair.watch->setDelegate(&watchSide);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_VERIFY(pair.phone->isReachable());
        QMutex mutex;
        QList<WatchDictionary> replies;
        QStringList errors;
        pair.phone->sendMessage(
            {{QStringLiteral("ping"), 1}},
            [&](const WatchDictionary &reply) {
                QMutexLocker lock(&mutex);
                replies << reply;
            },
            [&](const QString &error) {
                QMutexLocker lock(&mutex);
                errors << error;
            });
        QTRY_VERIFY([&] {
            QMutexLocker lock(&mutex);
            return !replies.isEmpty();
        }());
        QTest::qWait(50);
        {
            QMutexLocker lock(&mutex);
            QCOMPARE(replies.size(), 1);
            QCOMPARE(replies.front().value(QStringLiteral("ping")).toInt(), 1);
        }
        pair.setReachable(false);
        QTRY_VERIFY(!pair.phone->isReachable());
        pair.phone->sendMessage({{QStringLiteral("ping"), 2}}, [](const WatchDictionary &) {},
                                [&](const QString &error) {
                                    QMutexLocker lock(&mutex);
                                    errors << error;
                                });
        QTRY_VERIFY([&] {
            QMutexLocker lock(&mutex);
            return errors.size() == 1;
        }());
        pair.watch->setDelegate(nullptr);
    }

    void cancelledFilesNeverArrive()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("f"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(3 * 1024 * 1024 + 7, 'a'));
        out.close();
        RecordingDelegate watchSide;
        WatchLinkPair pair;
        pair.watch->setDelegate(&watchSide);
        pair.setReachable(false);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_COMPARE(pair.phone->activationState(), WatchActivationState::activated);
        const auto dropped = pair.phone->transferFile(file, {{QStringLiteral("k"), QStringLiteral("weg")}});
        const auto kept = pair.phone->transferFile(file, {{QStringLiteral("k"), QStringLiteral("da")}});
        QVERIFY(dropped && kept);
        pair.phone->cancelFileTransfer(dropped->id);
        pair.setReachable(true);
        QTRY_COMPARE(watchSide.copy(watchSide.files).size(), std::size_t(1));
        const auto arrived = watchSide.copy(watchSide.files).front();
        QCOMPARE(arrived.metadata.value(QStringLiteral("k")).toString(), QStringLiteral("da"));
        QCOMPARE(arrived.content.size(), 3 * 1024 * 1024 + 7);
        QTRY_VERIFY(pair.phone->outstandingFileTransfers().empty());
        pair.watch->setDelegate(nullptr);
    }

    // ---- two processes over the local socket ------------------------------------------------------

    void thousandUserInfosAcrossKillsOfEitherSide()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("link"));
        const QString phoneSpool = dir.filePath(QStringLiteral("phone"));
        const QString watchSpool = dir.filePath(QStringLiteral("watch"));

        // The phone queues 1000 items while no watch runs, and is killed while delivering.
        QProcess phone;
        phone.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                    {QStringLiteral("--end"), QStringLiteral("phone"), QStringLiteral("--socket"), socket,
                     QStringLiteral("--spool"), phoneSpool, QStringLiteral("--userinfo-series"), QStringLiteral("1000")});
        QVERIFY(phone.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QDir(phoneSpool).entryList({QStringLiteral("userinfo-*.cbor")}).size() == 1000, 60000);

        QByteArray printed;
        QProcess watch;
        const QStringList watchArguments{QStringLiteral("--end"), QStringLiteral("watch"),
                                         QStringLiteral("--socket"), socket,
                                         QStringLiteral("--spool"), watchSpool};
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), watchArguments);
        QVERIFY(watch.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT((printed += watch.readAllStandardOutput(), !printedNumbers(printed).isEmpty()),
                                 10000);
        phone.kill();
        phone.waitForFinished();
        // …then the watch, mid-delivery or not.
        watch.kill();
        watch.waitForFinished();
        printed += watch.readAllStandardOutput();

        phone.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                    {QStringLiteral("--end"), QStringLiteral("phone"), QStringLiteral("--socket"), socket,
                     QStringLiteral("--spool"), phoneSpool});
        QVERIFY(phone.waitForStarted());
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), watchArguments);
        QVERIFY(watch.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT((printed += watch.readAllStandardOutput(), distinct(printedNumbers(printed)).size() == 1000),
                                 60000);
        watch.kill();
        watch.waitForFinished();
        phone.kill();
        phone.waitForFinished();
        // The one item being handed over at the kill of the watch may come once more, never lost.
        const QList<int> numbers = printedNumbers(printed);
        QVERIFY2(numbers.size() - distinct(numbers).size() <= 1, "more than the item in flight came twice");
        QCOMPARE(distinct(numbers), oneTo(1000));
    }

    void latestContextAcrossRestartOfTheWatch()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("link"));
        RecordingDelegate watchSide;
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(QStringLiteral("phone")), socket);
        phone->activate();
        QTRY_COMPARE(phone->activationState(), WatchActivationState::activated);
        QVERIFY(!phone->updateApplicationContext({{QStringLiteral("n"), 1}}));
        QVERIFY(!phone->updateApplicationContext({{QStringLiteral("n"), 2}}));
        QProcess watch;
        const QStringList arguments{QStringLiteral("--end"), QStringLiteral("watch"), QStringLiteral("--socket"), socket,
                                    QStringLiteral("--spool"), dir.filePath(QStringLiteral("watch")),
                                    QStringLiteral("--quit-after"), QStringLiteral("1500")};
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), arguments);
        QVERIFY(watch.waitForFinished(10000));
        QByteArray first = watch.readAllStandardOutput();
        QCOMPARE(first.count("\"kind\":\"context\""), 1);
        QVERIFY(first.contains("{\"n\":2}"));
        // A restart of the watch gets nothing again.
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), arguments);
        QVERIFY(watch.waitForFinished(10000));
        QCOMPARE(watch.readAllStandardOutput().count("\"kind\":\"context\""), 0);
    }

    void oversizeFrameEndsTheConnection()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("link"));
        RecordingDelegate phoneSide;
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(QStringLiteral("phone")), socket);
        phone->setDelegate(&phoneSide);
        phone->activate();
        QTRY_VERIFY(QFile::exists(socket));
        QLocalSocket raw;
        raw.connectToServer(socket);
        QVERIFY(raw.waitForConnected(2000));
        QByteArray header(links::headerBytes, '\0');
        qToBigEndian(quint32(LocalSocketTransport::maxFrameBytes + 1), header.data());
        raw.write(header + QByteArray(64, 'x'));
        QVERIFY(raw.waitForBytesWritten(2000));
        QTRY_COMPARE(raw.state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(phoneSide.copy(phoneSide.reachability), (std::vector<bool>{true, false}));
        phone->setDelegate(nullptr);
    }

    void peerOfAnotherUserIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("Needs root to run a peer as another user.");
        // Directly below /tmp: the other user must be able to walk to the socket, and the test's own
        // temporary folder may sit below a checkout that only its owner can enter.
        QTemporaryDir dir(QStringLiteral("/tmp/brevaro-peer-XXXXXX"));
        QVERIFY(dir.isValid());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::WriteOther | QFile::ExeOther);
        const QString socket = dir.filePath(QStringLiteral("link"));
        RecordingDelegate phoneSide;
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(QStringLiteral("phone")), socket);
        phone->setDelegate(&phoneSide);
        phone->activate();
        QTRY_VERIFY(QFile::exists(socket));
        // Let the other user reach the socket file at all: the check that matters is the peer's.
        QFile::setPermissions(socket, QFile::Permissions(0x7777));
        const QByteArray path = QFile::encodeName(socket);
        // The child reports through a pipe: the test process may reap children on its own.
        int report[2];
        QCOMPARE(pipe(report), 0);
        const pid_t child = fork();
        if (child == 0) {
            const auto finish = [&](char outcome) {
                (void)::write(report[1], &outcome, 1);
                _exit(0);
            };
            // The raw calls: glibc's wrappers wait for threads that the fork did not copy.
            if (syscall(SYS_setgid, 65534) != 0 || syscall(SYS_setuid, 65534) != 0)
                finish('u');
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof address.sun_path - 1));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                finish('c');
            pollfd wait{fd, POLLIN, 0};
            char byte;
            // Closed by the phone: end of stream.
            finish(::poll(&wait, 1, 3000) == 1 && ::read(fd, &byte, 1) == 0 ? 'r' : 'o');
        }
        ::close(report[1]);
        char outcome = 0;
        pollfd readable{report[0], POLLIN, 0};
        QTRY_VERIFY_WITH_TIMEOUT(::poll(&readable, 1, 0) == 1, 10000);
        QCOMPARE(::read(report[0], &outcome, 1), ssize_t(1));
        ::close(report[0]);
        waitpid(child, nullptr, WNOHANG);
        // 'r': refused (closed at once); 'o': left open; 'c': could not connect; 'u': no such user.
        QCOMPARE(outcome, 'r');
        QVERIFY(phoneSide.copy(phoneSide.reachability).empty());
        phone->setDelegate(nullptr);
    }
};

BREVARO_TEST_GUILESS_MAIN(WatchConnectionTest)
#include "tst_watchconnection.moc"
