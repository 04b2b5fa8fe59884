/*
 * Tests a receiver that listens on a local socket path and a forwarder that sends a link to it,
 * using real and raw Unix sockets. Each test takes a fresh short path under one temporary
 * directory, starts a receiver there and drives it through the forwarder, through a Qt socket or
 * through a bare descriptor. A message is a big-endian length header followed by the link text,
 * and the receiver answers with one byte: accepted or rejected. Signal spies record accepted and
 * rejected links, and some tests also check how the receiver handles idle connections, connection
 * limits and descriptor exhaustion.
 */
#include "platform/LinkForwarder.h"
#include "platform/LinkMessage.h"
#include "platform/LinkReceiver.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brevaro::test {

namespace {

// Builds only the length prefix. For example, length 21 puts the bytes 00 00 00 15 at the front,
// and any further header bytes stay zero.
QByteArray header(quint32 length)
{
    QByteArray bytes(links::headerBytes, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

// The kernel's address of a socket path; false when the path is too long for it.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    // Zeroing the whole structure supplies the terminating NUL, because memcpy below copies the
    // path without one.
    address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    // A path that exactly fills sun_path would leave no room for the NUL, so it is rejected as
    // well.
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return false;
    memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return true;
}

// Leaves a socket file behind the way a crashed instance does: bound, then closed.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address;
    if (fd < 0 || !socketAddress(path, address))
        return false;
    // Binding creates the socket file. Closing without unlinking leaves a file that no one listens
    // on, so connecting to it fails.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    // Exists confirms that the file really remains to be replaced.
    return bound && QFile::exists(path);
}

// Connects as another process would, on a raw descriptor; -1 when that fails.
int connectRaw(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    if (fd < 0 || !socketAddress(path, address))
        return -1;
    // connect returns 0 only when the connection is established, and it only succeeds while the
    // receiver is listening.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class LinkReceiverTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts the names handed out, so each test gets l1, l2 and so on.
    int m_next = 0;

    // Short and unique: a socket path must stay under the kernel's limit of 108 bytes.
    QString uniqueName() { return m_dir.filePath(QStringLiteral("l%1").arg(++m_next)); }

    // Sends raw bytes as another process would and returns the one-byte answer.
    QByteArray sendRaw(const QString &name, const QByteArray &bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(1000))
            return "not connected";
        socket.write(bytes);
        // Waits only for the first byte, because the receiver's answer is a single byte.
        if (!QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }))
            return "no answer";
        return socket.readAll();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void aSecondStartForwardsItsLinkToTheRunningInstance()
    {
        const QString name = uniqueName();
        LinkReceiver running(name);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &LinkReceiver::linkReceived);

        LinkReceiver second(name);
        // The name is already served by the running instance, so a second listen fails, as a
        // second start of the program would.
        QVERIFY(!second.listen());
        // The percent-encoded space must arrive unchanged.
        const QUrl link(QStringLiteral("torvane://auth?state=abc&code=x%20y"));
        QCOMPARE(awaitTask(LinkForwarder::forward(name, link)), LinkForwarder::Outcome::delivered);

        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toUrl(), link);
    }

    void withoutARunningInstanceNothingIsForwarded()
    {
        const QUrl link(QStringLiteral("torvane://auth?code=c"));
        QCOMPARE(awaitTask(LinkForwarder::forward(uniqueName(), link)), LinkForwarder::Outcome::noInstance);
    }

    void aSocketLeftByACrashedInstanceIsReplaced()
    {
        const QString name = uniqueName();
        QVERIFY(leaveStaleSocket(name));
        LinkReceiver receiver(name);
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &LinkReceiver::linkReceived);
        const QUrl link(QStringLiteral("https://server.example/groups/join#abcdefghijklmnop"));
        QCOMPARE(awaitTask(LinkForwarder::forward(name, link)), LinkForwarder::Outcome::delivered);
        QTRY_COMPARE(received.size(), 1);
    }

    void rejectsWhatIsNotOneWellFormedLink_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto framed = [](const QByteArray &text) { return header(quint32(text.size())) + text; };
        // Only 64 of the announced bytes follow, so the rejection must come from the header alone.
        QTest::newRow("announces more than the limit") << header(quint32(links::maxLinkBytes + 1)) + QByteArray(64, 'a');
        QTest::newRow("announces nothing") << header(0);
        QTest::newRow("relative address") << framed("/home/user/file.txt");
        QTest::newRow("no scheme") << framed("auth?code=c");
        QTest::newRow("control character") << framed("torvane://auth?code=\x01");
        QTest::newRow("space") << framed("torvane://auth?code=a b");
        QTest::newRow("broken escape") << framed("torvane://auth?code=%zz");
    }

    void rejectsWhatIsNotOneWellFormedLink()
    {
        QFETCH(QByteArray, bytes);
        const QString name = uniqueName();
        LinkReceiver receiver(name);
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &LinkReceiver::linkReceived);
        QSignalSpy rejected(&receiver, &LinkReceiver::linkRejected);

        // A reply of exactly one byte equal to the rejected marker shows that nothing else was
        // written.
        QCOMPARE(sendRaw(name, bytes), QByteArray(1, links::rejected));
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(received.size(), 0);
    }

    void anOversizeLinkIsNotSent()
    {
        const QString name = uniqueName();
        LinkReceiver receiver(name);
        QVERIFY(receiver.listen());
        // The prefix plus maxLinkBytes characters is longer than the limit, so the forwarder
        // reports refused.
        const QUrl huge(QStringLiteral("torvane://auth?code=") + QString(links::maxLinkBytes, u'a'));
        QCOMPARE(awaitTask(LinkForwarder::forward(name, huge)), LinkForwarder::Outcome::refused);
    }

    void aConnectionThatSendsNothingIsDropped()
    {
        const QString name = uniqueName();
        LinkReceiver receiver(name);
        // A 10 ms timeout lets the idle connection be dropped well within the QTRY default wait.
        receiver.setDeliveryTimeout(std::chrono::milliseconds(10));
        QVERIFY(receiver.listen());
        QLocalSocket idle;
        idle.connectToServer(name);
        QVERIFY(idle.waitForConnected(1000));
        QTRY_COMPARE(idle.state(), QLocalSocket::UnconnectedState);
    }

    void listensAgainAfterTheServerClosedOnAnAcceptError()
    {
        const QString name = uniqueName();
        LinkReceiver receiver(name);
        receiver.setRelistenDelay(std::chrono::milliseconds(200));
        QVERIFY(receiver.listen());

        // Leave exactly one free descriptor: the caller takes it, so accepting fails (EMFILE) and
        // Qt closes the server.
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        // dup returns the lowest free descriptor, and closing it frees it again. If that is 7, the
        // soft limit becomes 8, so only descriptor 7 can still be created.
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit tight = original;
        tight.rlim_cur = rlim_t(lowestFree + 1);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        // The caller's socket takes that last descriptor, so the receiver's accept has none left.
        const int caller = connectRaw(name);
        const bool closed = QTest::qWaitFor([&] { return !receiver.isListening(); }, 2000);
        // Restores the limit before any QVERIFY can return early, so a failure does not leave
        // later tests short of descriptors.
        setrlimit(RLIMIT_NOFILE, &original);
        if (caller >= 0)
            ::close(caller);
        QVERIFY(caller >= 0);
        QVERIFY(closed);

        // After the relisten delay of 200 ms the receiver must listen again and still deliver
        // links.
        QTRY_VERIFY(receiver.isListening());
        QSignalSpy received(&receiver, &LinkReceiver::linkReceived);
        const QUrl link(QStringLiteral("torvane://auth?code=again"));
        QCOMPARE(awaitTask(LinkForwarder::forward(name, link)), LinkForwarder::Outcome::delivered);
        QTRY_COMPARE(received.size(), 1);
    }

    void connectionsBeyondTheOpenLimitAreClosedUnread()
    {
        const QString name = uniqueName();
        LinkReceiver receiver(name);
        receiver.setMaxOpenConnections(2);
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &LinkReceiver::linkReceived);
        QLocalSocket first;
        QLocalSocket second;
        first.connectToServer(name);
        second.connectToServer(name);
        QVERIFY(first.waitForConnected(1000) && second.waitForConnected(1000));
        // Waits until the receiver has counted both connections, so the third one is over the
        // limit.
        QTRY_COMPARE(receiver.openConnectionCount(), 2);

        const QByteArray text = "torvane://auth?code=c";
        QLocalSocket third;
        third.connectToServer(name);
        QVERIFY(third.waitForConnected(1000));
        third.write(header(quint32(text.size())) + text);
        // The third connection is closed without an answer byte or a signal, even though it sent a
        // valid message.
        QTRY_COMPARE(third.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(third.bytesAvailable(), qint64(0));
        QCOMPARE(received.size(), 0);

        // A connection that ends frees its place.
        first.disconnectFromServer();
        // Once the count falls back to 1, a new connection is read and accepted.
        QTRY_COMPARE(receiver.openConnectionCount(), 1);
        QCOMPARE(sendRaw(name, header(quint32(text.size())) + text), QByteArray(1, links::accepted));
        QCOMPARE(received.size(), 1);
    }

    void emitsTheLinksItWasStartedWith()
    {
        LinkReceiver receiver(uniqueName());
        QSignalSpy received(&receiver, &LinkReceiver::linkReceived);
        // Of these five arguments, the test expects signals for exactly the two absolute links, in
        // their given order. The program path, the option and the bare file name produce no
        // signal.
        receiver.receiveArguments({QStringLiteral("/usr/bin/Brevaro"), QStringLiteral("--verbose"),
                                   QStringLiteral("torvane://auth?code=c"), QStringLiteral("notes.txt"),
                                   QStringLiteral("https://server.example/groups/join#abcdefghijklmnop")});
        // No signal fires during the call itself, so the links come later from the event loop.
        QCOMPARE(received.size(), 0);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).toUrl(), QUrl(QStringLiteral("torvane://auth?code=c")));
        QCOMPARE(received.at(1).at(0).toUrl().host(), QStringLiteral("server.example"));
    }
};

BREVARO_TEST_GUILESS_MAIN(LinkReceiverTest)

} // namespace brevaro::test

#include "tst_linkreceiver.moc"
