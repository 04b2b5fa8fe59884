// The watch connection: latest context delivered once, user info in order and once across
// restarts, files with metadata and cancel, messages, and the local socket between two processes
// (peer of another user and oversize frames refused).
#include "support/WatchLinkFixture.h"
#include "platform/LinkMessage.h"
#include "platform/watch/WatchCbor.h"
#include "support/TestMain.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QtEndian>

#include <atomic>
#include <limits>
#include <optional>
#include <cstring>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brevaro::test {

namespace {

// Reads the "n" of each dictionary in the given order; an item without "n" counts as 0, because a
// missing value converts to 0.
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
    // Only neighbours collapse, so {1, 1, 2, 1} becomes {1, 2, 1}. A number that comes back later
    // stays visible, which lets a comparison with oneTo catch loss, reordering and repeats that
    // are not back to back.
    QList<int> result;
    for (int n : numbers) {
        if (result.isEmpty() || result.last() != n)
            result << n;
    }
    return result;
}

// The numbers 1 through n in ascending order; n of 0 or less gives an empty list.
QList<int> oneTo(int n)
{
    QList<int> numbers;
    for (int i = 1; i <= n; ++i)
        numbers << i;
    return numbers;
}

// The body of every line of this kind that the tool printed.
QList<QJsonValue> printedBodies(const QByteArray &output, QStringView kind)
{
    // Called again on output that keeps growing. A line still being written when the output was
    // read fails to parse and is skipped, then counts once a later call sees it whole.
    QList<QJsonValue> bodies;
    for (const QByteArray &line : output.split('\n')) {
        // A line that is not a JSON object yields an empty object, whose empty "kind" matches none
        // of the kinds the callers pass, so blank lines and stray text drop out.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(u"kind").toString() == kind)
            bodies << object.value(u"body");
    }
    return bodies;
}

// The "n" of every user-info line the tool printed.
QList<int> printedNumbers(const QByteArray &output)
{
    QList<int> numbers;
    // Items without "n" count as 0, the same as in numbersOf.
    for (const QJsonValue &body : printedBodies(output, u"userinfo"))
        numbers << body.toObject().value(u"n").toInt();
    return numbers;
}

QByteArray cbor(const QVariantMap &map)
{
    // Goes through QCborValue::fromVariant, so the map's keys come out as CBOR text keys and the
    // values keep their variant types, for example a QByteArray as a byte string.
    return QCborValue::fromVariant(map).toCbor();
}

// Frames of a hand-driven other end: "t" and the keys that follow in pairs.
QByteArray frame(const QString &type, const QVariantMap &keys = {})
{
    // The copy leaves the caller's map unchanged.
    QVariantMap map = keys;
    // Inserted after the keys, so a "t" passed among the keys is overwritten by the type.
    map.insert(QStringLiteral("t"), type);
    return cbor(map);
}

// A list nested `depth` deep.
QByteArray nested(int depth)
{
    // Depth 0 leaves "b" as the bare integer; depth 2 gives [[1]]. The enclosing map adds one more
    // level on top.
    QCborValue value(1);
    for (int i = 0; i < depth; ++i)
        value = QCborArray{value};
    return QCborMap{{QStringLiteral("t"), QStringLiteral("u")}, {QStringLiteral("b"), value}}.toCborValue().toCbor();
}

// An array of `count` zero integers, one byte each: small on the wire, large when built.
QByteArray manyItems(qsizetype count)
{
    // A fixed prefix of eight bytes, then the count as four big-endian bytes, then count zero
    // bytes, so the payload is twelve bytes longer than count.
    QByteArray bytes = QByteArray::fromHex("a2617461756162" "9a");
    // The shifts send the high byte first: 4 * 1024 * 1024 - 64 = 0x003FFFC0 goes out as 00 3F FF
    // C0. A char keeps only the low eight bits of each shift.
    bytes.append(char(count >> 24)).append(char(count >> 16)).append(char(count >> 8)).append(char(count));
    bytes.append(QByteArray(count, '\0'));
    return bytes;
}

// The phone's end of the link in this process, on a socket of a temporary folder, and a watch end
// played by hand over a raw socket: frames go out as bytes, what comes back is decoded.
struct PhoneWithRawWatch
{
    // Members initialise in declaration order, so dir exists before the paths are taken from it,
    // and delegate exists before the session that reports to it.
    PhoneWithRawWatch()
        : socketName(dir.filePath(QStringLiteral("link")))
        , spool(dir.filePath(QStringLiteral("phone")))
        , phone(WatchLinkSession::local(WatchLinkSession::End::phone, spool, socketName))
    {
        // Set before activate so that the first reachability change is recorded. The
        // unreadable-frame and hostile-transfer tests expect exactly {true} once the raw socket
        // connects.
        phone->setDelegate(&delegate);
        phone->activate();
    }
    // Stops the session before the members go, so it is halted while the delegate and the
    // temporary folder still exist. Members are destroyed in reverse order, with the folder
    // removed last.
    ~PhoneWithRawWatch() { phone->stop(); }

    bool connect()
    {
        // The phone creates its socket file only after activate, asynchronously. This waits up to
        // 200 × 50 ms = 10 s for it, then connects once.
        for (int i = 0; i < 200 && !QFile::exists(socketName); ++i)
            QTest::qWait(50);
        raw.connectToServer(socketName);
        return raw.waitForConnected(5000);
    }
    void send(const QByteArray &payload)
    {
        // framePayload puts the length header in front of the payload, the form that received()
        // parses back with announcedLength.
        raw.write(links::framePayload(payload));
        raw.waitForBytesWritten(5000);
    }
    // The frames the phone sent so far.
    QList<watchcbor::Frame> received()
    {
        // Gives bytes still on their way 50 ms to arrive; the call also returns after the timeout
        // if none come, so QTRY loops can call received() over and over.
        raw.waitForReadyRead(50);
        // The buffer is never trimmed and parsing starts at 0 on each call, so the result is every
        // frame since connect, not only new ones. Callers count frames cumulatively on this basis.
        buffer += raw.readAll();
        QList<watchcbor::Frame> frames;
        qsizetype at = 0;
        while (buffer.size() - at >= links::headerBytes) {
            // No value means the header announces more than the transport's cap; parsing then
            // stops and leaves the rest unparsed.
            const auto length = links::announcedLength(buffer.mid(at, links::headerBytes), LocalSocketTransport::maxFrameBytes);
            // An incomplete body also stops the loop; its bytes wait in the buffer until a later
            // call has all of them.
            if (!length || buffer.size() - at - links::headerBytes < *length)
                break;
            // A frame that does not decode is left out of the result but still stepped over, so
            // the frames behind it are found.
            if (auto decoded = watchcbor::readFrame(buffer.mid(at + links::headerBytes, *length)))
                frames << *decoded;
            at += links::headerBytes + *length;
        }
        return frames;
    }
    QStringList incoming() const
    {
        // Lists only the files in the spool's incoming folder, where a file being received is
        // written; none means nothing half-received remains.
        return QDir(spool + QStringLiteral("/incoming")).entryList(QDir::Files);
    }

    QTemporaryDir dir;
    QString socketName;
    QString spool;
    RecordingDelegate delegate;
    std::unique_ptr<WatchLinkSession> phone;
    QLocalSocket raw;
    QByteArray buffer;
};

// Stands between the watch and the phone on the local socket: the watch connects to the relay, the
// relay on to the phone. What the watch sends passes; what the phone sends passes up to a budget
// per connection and is held beyond it, so that a test decides how far a transfer gets.
class HoldingRelay
{
public:
    HoldingRelay(QString phoneSocket, QString watchSocket)
        : m_phoneSocket(std::move(phoneSocket))
        , m_watchSocket(std::move(watchSocket))
    {
        // Only one watch is relayed at a time. A second connection while one is held is aborted at
        // once, and the loop drains every connection still pending.
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                if (m_watch) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                m_watch = socket;
                // Connections use the server as their context, so these lambdas die with the relay
                // and never run against a destroyed this.
                QObject::connect(socket, &QLocalSocket::readyRead, &m_server, [this] { towardsPhone(); });
                QObject::connect(socket, &QLocalSocket::disconnected, &m_server, [this] { drop(); });
                // The phone is reached only once a watch is in, so each watch connection gets its
                // own phone connection and a fresh budget.
                connectPhone();
            }
        });
    }
    ~HoldingRelay() { close(); }
    HoldingRelay(const HoldingRelay &) = delete;
    HoldingRelay &operator=(const HoldingRelay &) = delete;

    // The budget counts the phone's bytes per connection, because drop resets what has passed. The
    // default of the largest qint64 lets everything through.
    void setBudget(qint64 bytes) { m_budget = bytes; }
    // Watches get through from now on.
    bool listen()
    {
        // Removes a socket file that an earlier listen left behind under the same name; listen
        // would fail on it otherwise. Each run of quittingWhileAFileIsOnItsWay listens anew after
        // close.
        QLocalServer::removeServer(m_watchSocket);
        return m_server.listen(m_watchSocket);
    }
    // Ends the connection and lets no watch through.
    void close()
    {
        // Stopping the server first means no watch slips in between the drop and a later listen.
        m_server.close();
        drop();
    }
    // Bytes of the phone that reached the watch on this connection.
    qint64 passed() const { return m_passed; }

private:
    // Tried until the phone's end listens; the watch's bytes wait meanwhile.
    void connectPhone()
    {
        // Does nothing without a watch to serve or with a phone already connected; retries
        // scheduled earlier can fire in either state.
        if (!m_watch || m_phone)
            return;
        auto *phone = new QLocalSocket(&m_server);
        phone->connectToServer(m_phoneSocket);
        // Blocks up to 5 s. On failure it tries again 20 ms later from the event loop, while the
        // watch's bytes wait unread in its socket.
        if (!phone->waitForConnected(5000)) {
            delete phone;
            QTimer::singleShot(20, &m_server, [this] { connectPhone(); });
            return;
        }
        m_phone = phone;
        QObject::connect(phone, &QLocalSocket::readyRead, &m_server, [this] { towardsWatch(); });
        QObject::connect(phone, &QLocalSocket::disconnected, &m_server, [this] { drop(); });
        // Passes on whatever piled up on either side before both sockets existed; readyRead may
        // already have fired with nothing to forward to.
        towardsPhone();
        towardsWatch();
    }
    void towardsPhone()
    {
        // The watch's bytes are never held back; only the phone's direction is metered.
        if (m_watch && m_phone)
            m_phone->write(m_watch->readAll());
    }
    void towardsWatch()
    {
        if (!m_watch || !m_phone)
            return;
        // Everything the phone sends is read, then only what fits in the budget goes on. Example:
        // budget 1024, 1500 bytes read, so 1024 go to the watch and 476 stay held with passed at
        // 1024. Held bytes move only when this runs again with room left.
        m_held += m_phone->readAll();
        const qint64 now = std::min<qint64>(m_held.size(), m_budget - m_passed);
        m_watch->write(m_held.left(now));
        m_held.remove(0, now);
        m_passed += now;
    }
    void drop()
    {
        // The members are nulled before the abort, and the sockets' signals to the server are cut.
        // A disconnected signal that the abort emits therefore cannot re-enter drop or forwarding
        // with a socket being torn down.
        for (QLocalSocket *socket : {std::exchange(m_watch, nullptr), std::exchange(m_phone, nullptr)}) {
            if (!socket)
                continue;
            socket->disconnect(&m_server);
            socket->abort();
            // deleteLater rather than delete, because drop can run inside a signal of that very
            // socket.
            socket->deleteLater();
        }
        // Bytes held back for the ended connection never reach a later watch.
        m_held.clear();
        m_passed = 0;
    }

    QString m_phoneSocket;
    QString m_watchSocket;
    QLocalServer m_server;
    // Owned by the server through Qt's parent; m_watch comes from nextPendingConnection and
    // m_phone is parented to m_server.
    QLocalSocket *m_watch = nullptr;
    QLocalSocket *m_phone = nullptr;
    QByteArray m_held;
    qint64 m_budget = std::numeric_limits<qint64>::max();
    qint64 m_passed = 0;
};

// The size of the one file a spool is receiving, none while it receives none.
std::optional<qint64> receivingSize(const QString &spool)
{
    // Gives a value only when exactly one file is arriving. A disengaged optional compares below
    // every qint64, so `receivingSize(...) >= written` fails while there is no partial file or
    // there are several.
    const QFileInfoList parts = QDir(spool + QStringLiteral("/incoming")).entryInfoList(QDir::Files);
    if (parts.size() != 1)
        return std::nullopt;
    return parts.front().size();
}

// Writes a spool entry as today's build writes it.
void writeEntry(const QString &folder, const QString &name, const QByteArray &bytes)
{
    // Creates the folder and any missing parents first. QVERIFY in a void helper returns from the
    // helper only, and the calling test goes on.
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString userInfoEntry(qint64 sequence)
{
    // Sixteen decimal digits with leading zeros: sequence 1 gives
    // "userinfo-0000000000000001.cbor", so names sort in sequence order.
    return QStringLiteral("userinfo-%1.cbor").arg(sequence, 16, 10, QChar(u'0'));
}

// A user-info item in the spool's own format.
QByteArray queuedItem(const QString &origin, qint64 sequence)
{
    // The item's "n" equals its sequence, so a test can tell from the body which entry was read.
    return cbor({{QStringLiteral("origin"), origin},
                 {QStringLiteral("sequence"), sequence},
                 {QStringLiteral("body"), QVariantMap{{QStringLiteral("n"), int(sequence)}}}});
}

} // namespace

// Each private slot is one test case that QtTest runs in declaration order; a slot ending in _data
// supplies the rows of the slot of the same name, one run per row.
class WatchConnectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void latestContextDeliveredOnce()
    {
        // Declared before the pair, so the delegate outlives both ends.
        RecordingDelegate watchSide;
        WatchLinkPair pair;
        // Unreachable before activation, so the three updates below stay queued and only the last
        // of them should travel.
        pair.setReachable(false);
        pair.watch->setDelegate(&watchSide);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_COMPARE(pair.phone->activationState(), WatchActivationState::activated);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!pair.phone->updateApplicationContext({{QStringLiteral("n"), i}}));
        pair.setReachable(true);
        // Waits for the first delivery, then 100 ms more, so that a late second delivery of 1 or 2
        // would still be counted below.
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

    // An end that keeps everything in memory leaves nothing behind in the temporary folder.
    void inMemoryEndsLeaveNoTemporaryFiles()
    {
        QTemporaryDir temporary;
        // Any temporary file the sessions create lands in this folder instead of the system's. The
        // scope guard puts the old value back on every way out of the test, early QVERIFY returns
        // included.
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });
        // The source file is the one entry expected to remain at the end.
        const QString file = temporary.filePath(QStringLiteral("f"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("abc");
        out.close();
        {
            RecordingDelegate watchSide;
            WatchLinkPair pair;
            pair.watch->setDelegate(&watchSide);
            pair.phone->activate();
            pair.watch->activate();
            QTRY_VERIFY(pair.phone->isReachable());
            QVERIFY(pair.phone->transferFile(file, {}));
            QTRY_COMPARE(watchSide.copy(watchSide.files).size(), std::size_t(1));
            // Detaches the delegate before the pair is torn down; as
            // clearingTheDelegateWaitsForItsCallback shows, this returns only after a callback
            // already running has finished.
            pair.watch->setDelegate(nullptr);
        }
        // The listing includes hidden entries, so a leftover dot-file would fail the check as
        // well.
        QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("f")});
    }

    void refusedContextUpdates()
    {
        WatchLinkPair pair;
        // Before activation an update is refused with an error text rather than queued.
        QVERIFY(pair.phone->updateApplicationContext({{QStringLiteral("n"), 1}}).has_value());
        // Scripted before activate; after activation the update returns exactly the scripted text
        // as its error.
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
        // The scripted state is what activation reports to the delegate, with no activated state
        // before or after it.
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
        // The in-process link starts disconnected, so all 50 items have to be queued in the spool.
        InProcessTransport::setConnected(phoneEnd, false);
        {
            // This session and everything it holds in memory end with the block; only the spool
            // folder carries the items to the next session.
            WatchLinkSession phone(spool.path(), [phoneEnd] { return std::make_unique<InProcessTransport>(phoneEnd); });
            phone.activate();
            for (int i = 1; i <= 50; ++i)
                phone.transferUserInfo({{QStringLiteral("n"), i}});
        }
        // The spool is this user's only.
        QCOMPARE(QFileInfo(spool.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // A new session over the same folder, built from the same transport end as the first.
        WatchLinkSession phone(spool.path(), [phoneEnd] { return std::make_unique<InProcessTransport>(phoneEnd); });
        // The watch gets an empty spool path here.
        WatchLinkSession watch({}, [watchEnd] { return std::make_unique<InProcessTransport>(watchEnd); });
        watch.setDelegate(&watchSide);
        phone.activate();
        watch.activate();
        // Connected only after both ends are activated, so delivery starts from the spool the
        // second session read.
        InProcessTransport::setConnected(phoneEnd, true);
        QTRY_COMPARE(watchSide.count(watchSide.userInfos), std::size_t(50));
        // All 50 arrive, in queue order, with none repeated.
        QCOMPARE(numbersOf(watchSide.copy(watchSide.userInfos)), oneTo(50));
        watch.setDelegate(nullptr);
    }

    void messagesNeedAReachablePeer()
    {
        RecordingDelegate watchSide;
        // The watch's handler answers twice. The phone must pass on only the first answer, the
        // echo of the message.
        watchSide.answer = [](const WatchDictionary &message, const WatchReply &reply) {
            reply(message);
            reply({{QStringLiteral("second"), true}});
        };
        WatchLinkPair pair;
        pair.watch->setDelegate(&watchSide);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_VERIFY(pair.phone->isReachable());
        // The callbacks and the test loop both touch the lists, so every access goes under the
        // mutex.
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
        // Leaves time for a second reply to show up before the count is checked.
        QTest::qWait(50);
        {
            QMutexLocker lock(&mutex);
            QCOMPARE(replies.size(), 1);
            QCOMPARE(replies.front().value(QStringLiteral("ping")).toInt(), 1);
        }
        // With the peer gone, the second message must fail through its error handler instead of
        // waiting.
        pair.setReachable(false);
        QTRY_VERIFY(!pair.phone->isReachable());
        pair.phone->sendMessage({{QStringLiteral("ping"), 2}}, [](const WatchDictionary &) {},
                                [&](const QString &error) {
                                    QMutexLocker lock(&mutex);
                                    errors << error;
                                });
        // Exactly one error: the first, answered message produced none.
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
        // Three MiB plus 7 bytes, so the kept transfer needs several chunks and ends on a partial
        // one.
        out.write(QByteArray(3 * 1024 * 1024 + 7, 'a'));
        out.close();
        RecordingDelegate watchSide;
        WatchLinkPair pair;
        pair.watch->setDelegate(&watchSide);
        // Unreachable, so both transfers are still queued when one of them is cancelled.
        pair.setReachable(false);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_COMPARE(pair.phone->activationState(), WatchActivationState::activated);
        const auto dropped = pair.phone->transferFile(file, {{QStringLiteral("k"), QStringLiteral("weg")}});
        const auto kept = pair.phone->transferFile(file, {{QStringLiteral("k"), QStringLiteral("da")}});
        QVERIFY(dropped && kept);
        // Cancelled before the link comes up, so not a single byte of it may reach the watch.
        pair.phone->cancelFileTransfer(dropped->id);
        pair.setReachable(true);
        QTRY_COMPARE(watchSide.copy(watchSide.files).size(), std::size_t(1));
        const auto arrived = watchSide.copy(watchSide.files).front();
        QCOMPARE(arrived.metadata.value(QStringLiteral("k")).toString(), QStringLiteral("da"));
        QCOMPARE(arrived.content.size(), 3 * 1024 * 1024 + 7);
        // The kept transfer leaves the outstanding list only after it has been delivered.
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
        // The tool runs as the phone with its own spool and queues the 1000 numbered items itself.
        phone.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                    {QStringLiteral("--end"), QStringLiteral("phone"), QStringLiteral("--socket"), socket,
                     QStringLiteral("--spool"), phoneSpool, QStringLiteral("--userinfo-series"), QStringLiteral("1000")});
        QVERIFY(phone.waitForStarted());
        // One spool file per item; with no watch running yet, all 1000 have to be on disk before
        // any delivery.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(phoneSpool).entryList({QStringLiteral("userinfo-*.cbor")}).size() == 1000, 60000);

        QByteArray printed;
        QProcess watch;
        const QStringList watchArguments{QStringLiteral("--end"), QStringLiteral("watch"),
                                         QStringLiteral("--socket"), socket,
                                         QStringLiteral("--spool"), watchSpool};
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), watchArguments);
        QVERIFY(watch.waitForStarted());
        // The comma expression first adds what the watch has printed so far, then tests; once at
        // least one item shows, delivery is under way and the phone is killed mid-stream.
        QTRY_VERIFY_WITH_TIMEOUT((printed += watch.readAllStandardOutput(), !printedNumbers(printed).isEmpty()),
                                 10000);
        phone.kill();
        phone.waitForFinished();
        // …then the watch, mid-delivery or not.
        watch.kill();
        watch.waitForFinished();
        printed += watch.readAllStandardOutput();

        // Started without a series, so the restarted phone only delivers what its spool still
        // holds.
        phone.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                    {QStringLiteral("--end"), QStringLiteral("phone"), QStringLiteral("--socket"), socket,
                     QStringLiteral("--spool"), phoneSpool});
        QVERIFY(phone.waitForStarted());
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), watchArguments);
        QVERIFY(watch.waitForStarted());
        // Counts numbers after collapsing back-to-back repeats; 1000 means every item has been
        // printed again at least once across both runs.
        QTRY_VERIFY_WITH_TIMEOUT((printed += watch.readAllStandardOutput(), distinct(printedNumbers(printed)).size() == 1000),
                                 60000);
        watch.kill();
        watch.waitForFinished();
        phone.kill();
        phone.waitForFinished();
        // The one item being handed over at the kill of the watch may come once more, never lost.
        const QList<int> numbers = printedNumbers(printed);
        // Only the item whose delivery was cut by the kill may show twice, and then right after
        // itself, which distinct collapses.
        QVERIFY2(numbers.size() - distinct(numbers).size() <= 1, "more than the item in flight came twice");
        // Delivery resumes exactly where it stopped: after collapsing, the printed numbers are 1
        // through 1000 in order.
        QCOMPARE(distinct(numbers), oneTo(1000));
    }

    void itemsQueuedOneAtATimeAllArrive_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the watch reconnects") << QStringLiteral("watch");
        QTest::newRow("the phone restarts") << QStringLiteral("phone");
    }

    // Items queued one at a time, the queue emptying between them (the phone then numbers anew),
    // as the phone answers story actions one server round trip after the other; then a
    // reconnection or a restart. Every item arrives, once and in order.
    void itemsQueuedOneAtATimeAllArrive()
    {
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("link"));
        const QString phoneSpool = dir.filePath(QStringLiteral("phone"));
        const QString watchSpool = dir.filePath(QStringLiteral("watch"));
        RecordingDelegate watchSide;
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, phoneSpool, socket);
        auto watch = WatchLinkSession::local(WatchLinkSession::End::watch, watchSpool, socket);
        watch->setDelegate(&watchSide);
        phone->activate();
        watch->activate();
        QTRY_VERIFY_WITH_TIMEOUT(phone->isReachable() && watch->isReachable(), 10000);
        // 1 alone; 2 and 3 together once the queue is empty again.
        for (const QList<int> &batch : {QList<int>{1}, QList<int>{2, 3}}) {
            for (int n : batch)
                QVERIFY(!phone->transferUserInfo({{QStringLiteral("n"), n}}));
            // queuedIn at zero means the watch has acknowledged every item of the batch.
            QTRY_COMPARE_WITH_TIMEOUT(queuedIn(phoneSpool), qsizetype(0), 10000);
        }
        if (then == u"watch") {
            // Detached first so that the old watch's teardown reports nothing. Assigning the new
            // session destroys the old one only after the new one is built, and the new one
            // reports into the same recording.
            watch->setDelegate(nullptr);
            watch = WatchLinkSession::local(WatchLinkSession::End::watch, watchSpool, socket);
            watch->setDelegate(&watchSide);
            watch->activate();
        } else {
            // Here too the new phone is built on the same spool and socket before the old one is
            // destroyed.
            phone = WatchLinkSession::local(WatchLinkSession::End::phone, phoneSpool, socket);
            phone->activate();
        }
        QTRY_VERIFY_WITH_TIMEOUT(phone->isReachable() && watch->isReachable(), 10000);
        for (int n : {4, 5}) {
            QVERIFY(!phone->transferUserInfo({{QStringLiteral("n"), n}}));
            QTRY_COMPARE_WITH_TIMEOUT(queuedIn(phoneSpool), qsizetype(0), 10000);
        }
        // The watch's recording spans both watch sessions, so 1 to 5 shows nothing lost or
        // repeated across the swap.
        QTRY_COMPARE(numbersOf(watchSide.copy(watchSide.userInfos)), oneTo(5));
        watch->setDelegate(nullptr);
    }

    // An acknowledgement names the item's origin: a late one of an earlier origin does not take
    // away the item of the same number that the phone queued after its queue had emptied.
    void anAcknowledgementNamesItsOrigin()
    {
        PhoneWithRawWatch link;
        QVERIFY(link.connect());
        // Filters the user-info frames out of everything received since connect, so the count
        // grows with each item the phone sends.
        const auto items = [&link] {
            QList<watchcbor::Frame> found;
            for (const watchcbor::Frame &frame : link.received()) {
                if (frame.type == u"u")
                    found << frame;
            }
            return found;
        };
        // Echoes the item's origin and sequence back, as a watch acknowledging that item would.
        const auto acknowledge = [&link](const watchcbor::Frame &item) {
            link.send(frame(QStringLiteral("a"), {{QStringLiteral("k"), QStringLiteral("u")},
                                                   {QStringLiteral("o"), item.origin},
                                                   {QStringLiteral("s"), item.sequence}}));
        };
        QVERIFY(!link.phone->transferUserInfo({{QStringLiteral("n"), 1}}));
        QTRY_COMPARE(items().size(), qsizetype(1));
        const watchcbor::Frame first = items().front();
        acknowledge(first);
        // The acknowledgement removes the only item, so the phone's next item starts on an empty
        // queue.
        QTRY_COMPARE(queuedIn(link.spool), qsizetype(0));
        QVERIFY(!link.phone->transferUserInfo({{QStringLiteral("n"), 2}}));
        QTRY_COMPARE(items().size(), qsizetype(2));
        const watchcbor::Frame second = items().back();
        // Same number because numbering restarts on the emptied queue; only the origin tells the
        // two items apart.
        QCOMPARE(second.sequence, first.sequence);
        QVERIFY(second.origin != first.origin);
        // The first one's acknowledgement again, then a message whose answer shows it was read.
        acknowledge(first);
        // Frames are read in order, so once the answer to message 7 has come back, the stale
        // acknowledgement before it has been handled.
        link.send(frame(QStringLiteral("m"), {{QStringLiteral("i"), 7}, {QStringLiteral("r"), true}}));
        QTRY_VERIFY([&link] {
            for (const watchcbor::Frame &frame : link.received()) {
                if (frame.type == u"e" && frame.number == 7)
                    return true;
            }
            return false;
        }());
        // The stale acknowledgement left the second item queued, since its origin did not match.
        QCOMPARE(queuedIn(link.spool), qsizetype(1));
        acknowledge(second);
        QTRY_COMPARE(queuedIn(link.spool), qsizetype(0));
    }

    void latestContextAcrossRestartOfTheWatch()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("link"));
        RecordingDelegate watchSide;
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(QStringLiteral("phone")), socket);
        phone->activate();
        QTRY_COMPARE(phone->activationState(), WatchActivationState::activated);
        // Both updates happen before any watch connects; only the second, {n: 2}, should reach it.
        QVERIFY(!phone->updateApplicationContext({{QStringLiteral("n"), 1}}));
        QVERIFY(!phone->updateApplicationContext({{QStringLiteral("n"), 2}}));
        QProcess watch;
        const QStringList arguments{QStringLiteral("--end"), QStringLiteral("watch"), QStringLiteral("--socket"), socket,
                                    QStringLiteral("--spool"), dir.filePath(QStringLiteral("watch")),
                                    QStringLiteral("--quit-after"), QStringLiteral("1500")};
        watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), arguments);
        // The tool ends by itself through --quit-after, with its output complete once it has
        // finished.
        QVERIFY(watch.waitForFinished(10000));
        QByteArray first = watch.readAllStandardOutput();
        // Exactly one context line, carrying the newer body.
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
        // A header alone claiming one byte more than the transport's cap, followed by 64 bytes,
        // far fewer than announced: the phone must cut the link on the header without waiting for
        // the body.
        QByteArray header(links::headerBytes, '\0');
        qToBigEndian(quint32(LocalSocketTransport::maxFrameBytes + 1), header.data());
        raw.write(header + QByteArray(64, 'x'));
        QVERIFY(raw.waitForBytesWritten(2000));
        QTRY_COMPARE(raw.state(), QLocalSocket::UnconnectedState);
        // The watch counted as reachable once, then not.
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
        // Gives others read, write and search on the folder, so the other user can reach the
        // socket placed in it.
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
        // The child connects as another user; the parent checks only the byte it reports.
        const pid_t child = fork();
        if (child == 0) {
            // Writes the one-byte outcome, then leaves through _exit, which runs no exit handlers
            // and none of Qt's teardown in the child.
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
            // The address starts zeroed and at most sizeof sun_path - 1 bytes are copied, so the
            // path stays NUL-terminated even when cut short.
            std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof address.sun_path - 1));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                finish('c');
            // Waits up to 3000 ms. A readable socket whose read returns 0 has been closed by the
            // phone, giving 'r'; a timeout, or data in place of the close, gives 'o'.
            pollfd wait{fd, POLLIN, 0};
            char byte;
            // Closed by the phone: end of stream.
            finish(::poll(&wait, 1, 3000) == 1 && ::read(fd, &byte, 1) == 0 ? 'r' : 'o');
        }
        ::close(report[1]);
        char outcome = 0;
        pollfd readable{report[0], POLLIN, 0};
        // Polls without blocking inside the QTRY loop, for up to 10 s, until the child's byte is
        // there.
        QTRY_VERIFY_WITH_TIMEOUT(::poll(&readable, 1, 0) == 1, 10000);
        QCOMPARE(::read(report[0], &outcome, 1), ssize_t(1));
        ::close(report[0]);
        // WNOHANG: reaps the child if it has already ended and never blocks on it.
        waitpid(child, nullptr, WNOHANG);
        // 'r': refused (closed at once); 'o': left open; 'c': could not connect; 'u': no such user.
        QCOMPARE(outcome, 'r');
        // The refused peer never counted as reachable, not even for a moment.
        QVERIFY(phoneSide.copy(phoneSide.reachability).empty());
        phone->setDelegate(nullptr);
    }

    // ---- hostile frames, broken spools, shutdown ---------------------------------------------------

    void unreadableFramesEndTheConnection_data()
    {
        // Each row is one payload that the phone must refuse by closing the link; the row names
        // say what is wrong with each.
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("truncated byte string") << QByteArray("\x41", 1);
        QTest::newRow("truncated text") << QByteArray("\x61", 1);
        QTest::newRow("truncated map") << QByteArray("\xa2\x61t\x61u", 5);
        QTest::newRow("not a map") << QByteArray("\x01", 1);
        QTest::newRow("trailing bytes") << frame(QStringLiteral("u")) + QByteArray("\x00", 1);
        QTest::newRow("type as a number") << cbor({{QStringLiteral("t"), 7}});
        QTest::newRow("sequence as text") << frame(QStringLiteral("u"), {{QStringLiteral("s"), QStringLiteral("1")}});
        QTest::newRow("body as a list") << frame(QStringLiteral("c"), {{QStringLiteral("b"), QVariantList{1}}});
        QTest::newRow("chunk as text") << frame(QStringLiteral("d"), {{QStringLiteral("b"), QStringLiteral("x")}});
        // Arrays two levels deeper than maxDepth sit inside the map, so the limit is passed
        // however the map itself is counted.
        QTest::newRow("too deep") << nested(watchcbor::maxDepth + 2);
        // Built with manyItems: the payload is only the count plus twelve bytes, while the array
        // it announces holds 4 * 1024 * 1024 - 64 items.
        QTest::newRow("too many items") << manyItems(4 * 1024 * 1024 - 64);
    }

    void unreadableFramesEndTheConnection()
    {
        QFETCH(QByteArray, payload);
        PhoneWithRawWatch link;
        QVERIFY(link.connect());
        // Waits for the connection to be counted before sending, so the later check sees exactly
        // true and then false.
        QTRY_COMPARE(link.delegate.copy(link.delegate.reachability), std::vector<bool>{true});
        link.send(payload);
        // Waits up to 10 s, longer than the default, for the phone to close the link.
        QTRY_COMPARE_WITH_TIMEOUT(link.raw.state(), QLocalSocket::UnconnectedState, 10000);
        QTRY_COMPARE(link.delegate.copy(link.delegate.reachability), (std::vector<bool>{true, false}));
        // Not even the rows that carry a user-info type may reach the delegate as an item.
        QCOMPARE(link.delegate.count(link.delegate.userInfos), std::size_t(0));
    }

    void unreadableSpoolEntriesAreSetAside_data()
    {
        // One fixed origin, used for the bad item row and matching the good entry written beside
        // it in the test.
        const QString origin = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("torn context") << QStringLiteral("context.cbor") << QByteArray("\x41", 1);
        QTest::newRow("context body as text")
            << QStringLiteral("context.cbor")
            << cbor({{QStringLiteral("pending"), true}, {QStringLiteral("body"), QStringLiteral("x")}});
        QTest::newRow("torn received state") << QStringLiteral("received.cbor") << QByteArray("\x61", 1);
        QTest::newRow("seen files as text")
            << QStringLiteral("received.cbor") << cbor({{QStringLiteral("files"), QStringLiteral("x")}});
        // The torn rows start a value and cut it off.
        QTest::newRow("torn item") << userInfoEntry(1) << QByteArray("\xa1\x41", 2);
        QTest::newRow("item number as text")
            << userInfoEntry(1)
            << cbor({{QStringLiteral("origin"), origin}, {QStringLiteral("sequence"), QStringLiteral("1")}});
        // A file entry whose id climbs out of the spool; like the others, it has to be set aside
        // rather than followed.
        QTest::newRow("file id that is a path")
            << QStringLiteral("file-x.cbor") << cbor({{QStringLiteral("id"), QStringLiteral("../../victim")}});
    }

    void unreadableSpoolEntriesAreSetAside()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("spool"));
        const QString origin = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        // What today's build wrote beside it is still read.
        writeEntry(folder, userInfoEntry(2), queuedItem(origin, 2));
        writeEntry(folder, entry, bytes);
        // Opened twice. The first open reports the bad entry, the second none, because the first
        // renamed it aside; item 2 stays pending both times.
        for (int start = 0; start < 2; ++start) {
            WatchSpool spool(folder);
            QVERIFY(spool.open());
            QCOMPARE(spool.unreadableEntries(), start == 0 ? QStringList{entry} : QStringList{});
            QCOMPARE(spool.pendingUserInfo().size(), std::size_t(1));
            QCOMPARE(spool.pendingUserInfo().begin()->second.value(QStringLiteral("n")).toInt(), 2);
        }
        // Set aside under the "unreadable-" prefix rather than deleted.
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("unreadable-") + entry)));
    }

    void aWatchThatQuitsLosesNothing()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("link"));
        const QString phoneSpool = dir.filePath(QStringLiteral("phone"));
        constexpr int items = 1000;
        QProcess phone;
        phone.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                    {QStringLiteral("--end"), QStringLiteral("phone"), QStringLiteral("--socket"), socket,
                     QStringLiteral("--spool"), phoneSpool, QStringLiteral("--userinfo-series"), QString::number(items)});
        QVERIFY(phone.waitForStarted());
        // All items are in the spool before the first watch starts.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(phoneSpool).entryList({QStringLiteral("userinfo-*.cbor")}).size() == items, 60000);
        // The watch quits normally after a part, again and again, while the rest streams in.
        QByteArray printed;
        // At most 40 watch runs; it stops early once the phone's spool has no items left.
        for (int run = 0; run < 40 && !QDir(phoneSpool).entryList({QStringLiteral("userinfo-*.cbor")}).isEmpty(); ++run) {
            QProcess watch;
            watch.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                        {QStringLiteral("--end"), QStringLiteral("watch"), QStringLiteral("--socket"), socket,
                         QStringLiteral("--spool"), dir.filePath(QStringLiteral("watch")),
                         QStringLiteral("--expect-userinfo"), QString::number(100 + 37 * (run % 5)),
                         QStringLiteral("--quit-after"), QStringLiteral("4000")});
            QVERIFY(watch.waitForStarted());
            QVERIFY(watch.waitForFinished(60000));
            // Each watch ends by its own quit, never by a crash or a kill.
            QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
            printed += watch.readAllStandardOutput();
        }
        phone.kill();
        phone.waitForFinished();
        // Back-to-back repeats from an item handed over as a watch quit are allowed; any loss or
        // reordering fails the check.
        QCOMPARE(distinct(printedNumbers(printed)), oneTo(items));
    }

    void quittingWhileAFileIsOnItsWay_data()
    {
        QTest::addColumn<bool>("sender");
        QTest::newRow("the sending end quits") << true;
        QTest::newRow("the receiving end quits") << false;
    }

    // This process's end quits while a file is on its way, six times, each time further into the
    // file but never through it; the other end is the tool. A relay between the two decides how
    // far the file gets. Then a last run delivers it whole, once.
    void quittingWhileAFileIsOnItsWay()
    {
        QFETCH(bool, sender);
        QTemporaryDir dir;
        const QString phoneSocket = dir.filePath(QStringLiteral("phone-link"));
        const QString watchSocket = dir.filePath(QStringLiteral("watch-link"));
        const QString spool = dir.filePath(QStringLiteral("here"));
        const QString otherSpool = dir.filePath(QStringLiteral("there"));
        const QString file = dir.filePath(QStringLiteral("payload"));
        // Three MiB plus 5 bytes, so the budget below can stop 5 bytes short of the end.
        const QByteArray payload(3 * 1024 * 1024 + 5, 'p');
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(payload), payload.size());
        }
        // The phone sends, the watch receives: this process is the phone when it sends.
        QStringList arguments{QStringLiteral("--end"), sender ? QStringLiteral("watch") : QStringLiteral("phone"),
                              QStringLiteral("--socket"), sender ? watchSocket : phoneSocket,
                              QStringLiteral("--spool"), otherSpool};
        if (!sender)
            arguments << QStringLiteral("--file") << file;
        QProcess other;
        other.start(QStringLiteral(BREVARO_WATCHLINK_TOOL), arguments);
        QVERIFY(other.waitForStarted());
        // Kills the tool on every way out of the test, early QVERIFY returns included.
        const auto stopOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        QByteArray printed;
        // Each call adds the tool's new output to everything printed so far and reparses it all.
        const auto printedOf = [&](QStringView kind) {
            printed += other.readAllStandardOutput();
            return printedBodies(printed, kind);
        };
        const auto end = sender ? WatchLinkSession::End::phone : WatchLinkSession::End::watch;
        const QString socket = sender ? phoneSocket : watchSocket;
        // Queues the file, then ends at the close of the block. No watch is connected yet because
        // the relay is not listening, so the file waits in this spool.
        if (sender) {
            auto first = WatchLinkSession::local(end, spool, socket);
            first->activate();
            QTRY_COMPARE(first->activationState(), WatchActivationState::activated);
            QVERIFY(first->transferFile(file, {{QStringLiteral("k"), QStringLiteral("v")}}));
        }
        // The watch side's spool receives the file: the tool's when this process sends, this
        // process's own otherwise.
        const QString receiving = sender ? otherSpool : spool;
        HoldingRelay relay(phoneSocket, watchSocket);
        // One chunk frame is taken as the chunk plus 1024 bytes of room for its header and keys.
        constexpr qint64 chunkFrame = WatchLinkSession::fileChunkBytes + 1024;
        for (int run = 0; run < 6; ++run) {
            // From the announcement alone to all but the file's last bytes; past the announcement,
            // the receiving end has written every chunk that came whole.
            const qint64 budget = 1024 + run * (payload.size() - 1024 - 5) / 5;
            // Chunks whose whole frame fits past the announcement's 1024 bytes, times the chunk
            // size, is what the receiving spool must show at least.
            const qint64 written = (budget - 1024) / chunkFrame * WatchLinkSession::fileChunkBytes;
            relay.setBudget(budget);
            RecordingDelegate here;
            auto session = WatchLinkSession::local(end, spool, socket);
            session->setDelegate(&here);
            session->activate();
            QVERIFY(relay.listen());
            // Waits until the relay has passed exactly the budget and the one partial file has at
            // least that many bytes, so each quit happens mid-file at a known point.
            QTRY_VERIFY_WITH_TIMEOUT(relay.passed() == budget && receivingSize(receiving) >= written, 60000);
            // This end quits first, then the relay drops both connections and stops listening
            // until the next run.
            session.reset();
            relay.close();
            // The tool has seen the connection end.
            QTRY_COMPARE_WITH_TIMEOUT(printedOf(u"reachable").count(QJsonValue(false)), run + 1, 60000);
            // Nothing half-received stays behind, and nothing arrived.
            QCOMPARE(QDir(receiving + QStringLiteral("/incoming")).entryList(QDir::Files), QStringList());
            QVERIFY(printedOf(u"file").isEmpty());
            QVERIFY(here.copy(here.files).empty());
            // Checks from the spool on disk that the file is still pending after the quit.
            if (sender) {
                // The sender still has the file for its next run.
                WatchSpool kept(spool);
                QVERIFY(kept.open());
                QCOMPARE(kept.pendingFiles().size(), std::size_t(1));
            }
        }
        // Unlimited for the last run, so the whole file passes.
        relay.setBudget(std::numeric_limits<qint64>::max());
        RecordingDelegate here;
        auto session = WatchLinkSession::local(end, spool, socket);
        session->setDelegate(&here);
        session->activate();
        QVERIFY(relay.listen());
        if (sender) {
            // Acknowledged by the tool, which prints a file before it acknowledges it; what it
            // printed is all read once it ended.
            QTRY_COMPARE(session->activationState(), WatchActivationState::activated);
            // Exactly one transfer outstanding after the quits; none was lost or doubled.
            QCOMPARE(session->outstandingFileTransfers().size(), std::size_t(1));
            QTRY_VERIFY_WITH_TIMEOUT(session->outstandingFileTransfers().empty(), 60000);
            // Killed before reading, so everything it printed is there to be read.
            other.kill();
            other.waitForFinished();
            const QList<QJsonValue> files = printedOf(u"file");
            QCOMPARE(files.size(), 1);
            // Matches the size and metadata the file was queued with.
            QCOMPARE(files.front()[u"size"].toInteger(), qint64(payload.size()));
            QCOMPARE(files.front()[u"metadata"][u"k"].toString(), QStringLiteral("v"));
        } else {
            // Taken here, then acknowledged to the tool.
            QTRY_COMPARE_WITH_TIMEOUT(printedOf(u"file-sent").size(), 1, 60000);
            // An empty error text means the tool saw its send succeed.
            QCOMPARE(printedOf(u"file-sent").front()[u"error"].toString(), QString());
            const auto files = here.copy(here.files);
            QCOMPARE(files.size(), std::size_t(1));
            QCOMPARE(files.front().content, payload);
        }
    }

    void clearingTheDelegateWaitsForItsCallback()
    {
        // Declared before the pair, so the delegate outlives both ends of the link.
        struct Slow final : RecordingDelegate
        {
            std::atomic<int> stage{0};
            // Marks entry, holds the callback for 300 ms, then marks exit.
            void didReceiveUserInfo(const WatchDictionary &) override
            {
                stage = 1;
                QThread::msleep(300);
                stage = 2;
            }
        } slow;
        WatchLinkPair pair;
        pair.watch->setDelegate(&slow);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_COMPARE(pair.phone->activationState(), WatchActivationState::activated);
        QVERIFY(!pair.phone->transferUserInfo({{QStringLiteral("n"), 1}}));
        // Waits until the callback is running, so the clear below overlaps it.
        QTRY_COMPARE(slow.stage.load(), 1);
        pair.watch->setDelegate(nullptr);
        // Already 2 straight after the clear, with no wait: setDelegate(nullptr) returned only
        // once the callback had finished.
        QCOMPARE(slow.stage.load(), 2);
    }

    void transferIdsNeverBecomePaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("up and out") << QStringLiteral("../../victim");
        QTest::newRow("absolute") << QStringLiteral("@victim");
        QTest::newRow("empty") << QString();
    }

    void transferIdsNeverBecomePaths()
    {
        QFETCH(QString, id);
        PhoneWithRawWatch link;
        const QString victim = link.dir.filePath(QStringLiteral("victim"));
        writeEntry(link.dir.path(), QStringLiteral("victim"), "keep");
        // A leading '@' is swapped for the absolute path of the victim file.
        if (id.startsWith(u'@'))
            id = victim;
        QVERIFY(link.connect());
        // Announces 4 bytes, sends them, and ends the transfer, all under the row's id.
        link.send(frame(QStringLiteral("f"), {{QStringLiteral("i"), id}, {QStringLiteral("z"), 4}}));
        link.send(frame(QStringLiteral("d"), {{QStringLiteral("i"), id}, {QStringLiteral("b"), QByteArray("evil")}}));
        link.send(frame(QStringLiteral("fe"), {{QStringLiteral("i"), id}}));
        QTRY_COMPARE(link.delegate.copy(link.delegate.files).size(), std::size_t(1));
        QCOMPARE(link.delegate.copy(link.delegate.files).front().content, QByteArray("evil"));
        // From spool/incoming, "../../victim" would lead to this very file, since the spool sits
        // in the temporary folder beside it; the file must still hold its original bytes.
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
        // The received file lies below the spool's incoming folder, whatever the id said.
        QVERIFY(link.delegate.copy(link.delegate.filePaths).front().startsWith(link.spool + QStringLiteral("/incoming/")));
    }

    void theNewestContextWinsAfterARestartOfThePhone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("phone"));
        qint64 delivered;
        {
            WatchSpool phone(folder);
            QVERIFY(phone.open());
            // The queued item keeps the queue from emptying across the restart.
            QVERIFY(phone.enqueueUserInfo({{QStringLiteral("n"), 1}}));
            const auto context = phone.setContext({{QStringLiteral("c"), 1}});
            QVERIFY(context);
            delivered = context->sequence;
            // Marks the context as delivered under this spool's origin and its number.
            phone.contextDelivered(phone.origin(), delivered);
        }
        // Restarted with the item still queued: the next context numbers above the delivered one.
        WatchSpool phone(folder);
        QVERIFY(phone.open());
        const auto next = phone.setContext({{QStringLiteral("c"), 2}});
        QVERIFY(next);
        QVERIFY2(next->sequence > delivered, "a new context took a number the watch already has");
        // A receiver that holds a newer number refuses the context instead of taking it as applied…
        WatchSpool watch(dir.filePath(QStringLiteral("watch")));
        QVERIFY(watch.open());
        // The watch accepts a number five above the phone's next one, so it holds something newer
        // than that context.
        QVERIFY(watch.acceptContext(phone.origin(), next->sequence + 5, {{QStringLiteral("c"), 9}}));
        QVERIFY(!watch.isNewContext(phone.origin(), next->sequence));
        QCOMPARE(watch.newestContext(phone.origin()), next->sequence + 5);
        // …and the sender numbers the same context above it.
        const auto again = phone.contextRefused(phone.origin(), next->sequence, watch.newestContext(phone.origin()));
        QVERIFY(again);
        QCOMPARE(again->body, next->body);
        // The renumbered context is taken by the watch.
        QVERIFY(watch.acceptContext(phone.origin(), again->sequence, again->body));
    }

    void anOlderContextIsRefusedNotAcknowledged()
    {
        PhoneWithRawWatch link;
        QVERIFY(link.connect());
        const QString origin = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        // Two contexts of one origin, the newer sent first, then the older.
        for (int sequence : {5, 3}) {
            link.send(frame(QStringLiteral("c"), {{QStringLiteral("o"), origin},
                                                   {QStringLiteral("s"), sequence},
                                                   {QStringLiteral("b"), QVariantMap{{QStringLiteral("n"), sequence}}}}));
        }
        QList<watchcbor::Frame> acks;
        // The comma expression refreshes the cumulative list and then tests it; both answers must
        // be in.
        QTRY_VERIFY((acks = link.received(), acks.size() == 2));
        QCOMPARE(acks[0].sequence, qint64(5));
        // A newest of 0 in the answer to 5 means it was taken; 5 in the answer to 3 means 3 was
        // refused because 5 is newer.
        QCOMPARE(acks[0].newest, qint64(0));
        QCOMPARE(acks[1].sequence, qint64(3));
        QCOMPARE(acks[1].newest, qint64(5));
        // The refused older context did not replace the newer one.
        QCOMPARE(link.phone->receivedApplicationContext().value(QStringLiteral("n")).toInt(), 5);
    }

    void aFullSpoolRefusesTheNewItemAndKeepsTheQueue()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("phone"));
        auto [phoneEnd, watchEnd] = InProcessTransport::makePair();
        // Disconnected, so every item stays in the spool.
        InProcessTransport::setConnected(phoneEnd, false);
        {
            WatchLinkSession phone(folder, [phoneEnd] { return std::make_unique<InProcessTransport>(phoneEnd); });
            for (int i = 1; i <= 3; ++i)
                QVERIFY(!phone.transferUserInfo({{QStringLiteral("n"), i}}));
            // No file of more than a few bytes can be written now: a full disk.
            rlimit before{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
            // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending
            // the process.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit tiny = before;
            tiny.rlim_cur = 16;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
            const std::optional<QString> error = phone.transferUserInfo({{QStringLiteral("n"), 4}});
            // Limit and signal handling go back before any check that could return early.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previous);
            QVERIFY(error.has_value());
            // The error text names the Zwischenspeicher.
            QVERIFY(error->contains(QStringLiteral("Zwischenspeicher")));
            // Once space is back, item 5 is accepted.
            QVERIFY(!phone.transferUserInfo({{QStringLiteral("n"), 5}}));
        }
        WatchSpool kept(folder);
        QVERIFY(kept.open());
        QList<int> numbers;
        for (const auto &[sequence, body] : kept.pendingUserInfo())
            numbers << body.value(QStringLiteral("n")).toInt();
        // The failed item 4 left nothing queued, and 1, 2, 3 and 5 kept their order.
        QCOMPARE(numbers, (QList<int>{1, 2, 3, 5}));
    }

    void hostileFileTransfersAreBounded_data()
    {
        QTest::addColumn<QString>("abuse");
        QTest::newRow("too many open transfers") << QStringLiteral("many");
        QTest::newRow("more than announced") << QStringLiteral("oversize");
        QTest::newRow("partial at disconnect") << QStringLiteral("partial");
    }

    void hostileFileTransfersAreBounded()
    {
        QFETCH(QString, abuse);
        PhoneWithRawWatch link;
        QVERIFY(link.connect());
        QTRY_COMPARE(link.delegate.copy(link.delegate.reachability), std::vector<bool>{true});
        // Announces transfer id with the given size.
        const auto start = [&](const QString &id, qint64 size) {
            link.send(frame(QStringLiteral("f"), {{QStringLiteral("i"), id}, {QStringLiteral("z"), size}}));
        };
        const auto chunk = [&](const QString &id, const QByteArray &bytes) {
            link.send(frame(QStringLiteral("d"), {{QStringLiteral("i"), id}, {QStringLiteral("b"), bytes}}));
        };
        if (abuse == u"many") {
            // Sixty-four transfers opened and none finished; the phone has to cut the link.
            for (int i = 0; i < 64; ++i)
                start(QString::number(i), 10);
            QTRY_COMPARE(link.raw.state(), QLocalSocket::UnconnectedState);
        } else if (abuse == u"oversize") {
            // Announces 10 bytes, then sends 4 MiB in chunks of 1 MiB.
            start(QStringLiteral("a"), 10);
            for (int i = 0; i < 4; ++i)
                chunk(QStringLiteral("a"), QByteArray(1024 * 1024, 'x'));
            // A transfer that keeps to its size still gets through beside it…
            start(QStringLiteral("b"), 3);
            chunk(QStringLiteral("b"), "abc");
            link.send(frame(QStringLiteral("fe"), {{QStringLiteral("i"), QStringLiteral("b")}}));
            QTRY_COMPARE(link.delegate.copy(link.delegate.files).size(), std::size_t(1));
            QCOMPARE(link.delegate.copy(link.delegate.files).front().content, QByteArray("abc"));
            // …while nothing past the announced size was kept of the other.
            qint64 written = 0;
            // Adds up every partial file in the incoming folder.
            for (const QString &name : link.incoming())
                written += QFileInfo(link.spool + QStringLiteral("/incoming/") + name).size();
            // At most the 10 announced bytes of "a" may be on disk.
            QVERIFY2(written <= 10, qPrintable(QString::number(written)));
            link.send(frame(QStringLiteral("fe"), {{QStringLiteral("i"), QStringLiteral("a")}}));
        } else {
            // Announces 100 bytes, sends 4, then drops the link.
            start(QStringLiteral("a"), 100);
            chunk(QStringLiteral("a"), "half");
            // Waits until the partial file exists, so the check after the drop shows that it was
            // removed.
            QTRY_COMPARE(link.incoming().size(), qsizetype(1));
            link.raw.abort();
            QTRY_COMPARE(link.delegate.copy(link.delegate.reachability), (std::vector<bool>{true, false}));
            QCOMPARE(link.incoming(), QStringList());
        }
        // Only the well-behaved "b" of the oversize row reaches the delegate.
        QCOMPARE(link.delegate.copy(link.delegate.files).size(), abuse == u"oversize" ? std::size_t(1) : std::size_t(0));
    }

    void announcedFileSizesAreCapped_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        // The cap itself is allowed; one byte beyond it, 2^50 and a negative size are refused.
        QTest::newRow("at the cap") << WatchLinkSession::maxFileBytes << false;
        QTest::newRow("beyond the cap") << WatchLinkSession::maxFileBytes + 1 << true;
        QTest::newRow("far beyond") << (qint64(1) << 50) << true;
        QTest::newRow("negative") << qint64(-1) << true;
    }

    // A peer announcing a file beyond the cap is cut off, as for a frame beyond its cap.
    void announcedFileSizesAreCapped()
    {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        PhoneWithRawWatch link;
        QVERIFY(link.connect());
        QTRY_COMPARE(link.delegate.copy(link.delegate.reachability), std::vector<bool>{true});
        link.send(frame(QStringLiteral("f"), {{QStringLiteral("i"), QStringLiteral("a")}, {QStringLiteral("z"), size}}));
        // A message after it: its answer shows the announcement was read.
        link.send(frame(QStringLiteral("m"), {{QStringLiteral("i"), 3}, {QStringLiteral("r"), true}}));
        if (refused) {
            QTRY_COMPARE(link.raw.state(), QLocalSocket::UnconnectedState);
            QCOMPARE(link.incoming(), QStringList());
        } else {
            QTRY_VERIFY([&link] {
                for (const watchcbor::Frame &frame : link.received()) {
                    if (frame.type == u"e" && frame.number == 3)
                        return true;
                }
                return false;
            }());
            // Still connected after the answer.
            QCOMPARE(link.raw.state(), QLocalSocket::ConnectedState);
        }
    }

    // Nor does this end queue a file beyond the cap.
    void aFileBeyondTheCapIsNotQueued()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("large"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // resize sets the file's length to one byte above the cap without writing its bytes.
        QVERIFY(out.resize(WatchLinkSession::maxFileBytes + 1));
        out.close();
        WatchLinkPair pair;
        // The refusal comes from the call itself; no transfer is left outstanding.
        QVERIFY(!pair.phone->transferFile(file, {}));
        QVERIFY(pair.phone->outstandingFileTransfers().empty());
    }

    // Queuing a file copies it off the calling thread and outside the session's lock: while its
    // source holds the copy up, the call has returned, the transfer is outstanding and the session
    // still answers messages; once the source gives its bytes, the file arrives whole.
    void aFileIsCopiedOffTheCallersThread()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source"));
        // A FIFO: opening it for reading blocks until a writer opens it, so the copy cannot finish
        // before the writer thread comes.
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        // The destructor releases and joins the thread, so the thread never outlives the test,
        // early returns included.
        struct Writer
        {
            std::atomic<bool> released{false};
            std::atomic<bool> came{false};
            std::thread thread;
            ~Writer()
            {
                released = true;
                thread.join();
            }
        } writer;
        // The source's writer comes when the test lets it, or after a long while should the call
        // wait for it.
        writer.thread = std::thread([&writer, source] {
            // The 20 s deadline bounds the wait should the call block on the FIFO.
            QDeadlineTimer deadline(20'000);
            while (!writer.released && !deadline.hasExpired())
                QThread::msleep(5);
            writer.came = true;
            QFile out(source);
            if (out.open(QIODevice::WriteOnly))
                out.write(QByteArray(1000, 'f'));
        });
        RecordingDelegate phoneSide;
        // The phone echoes every message, so the watch's ping below gets an answer.
        phoneSide.answer = [](const WatchDictionary &message, const WatchReply &reply) { reply(message); };
        RecordingDelegate watchSide;
        WatchLinkPair pair;
        pair.phone->setDelegate(&phoneSide);
        pair.watch->setDelegate(&watchSide);
        pair.phone->activate();
        pair.watch->activate();
        QTRY_VERIFY(pair.phone->isReachable() && pair.watch->isReachable());

        QVERIFY(pair.phone->transferFile(source, {{QStringLiteral("k"), QStringLiteral("v")}}));
        // transferFile has returned while the writer has not yet come.
        QVERIFY2(!writer.came, "the call waited for the file's bytes");
        QCOMPARE(pair.phone->outstandingFileTransfers().size(), std::size_t(1));
        std::atomic<bool> answered{false};
        // Sent from the watch to the phone while the copy is still blocked on the FIFO.
        pair.watch->sendMessage({{QStringLiteral("ping"), 1}}, [&answered](const WatchDictionary &) { answered = true; },
                                [](const QString &) {});
        QTRY_VERIFY(answered.load());
        // The answer came without the writer, so the pending copy did not hold up messages.
        QVERIFY(!writer.came);

        // Lets the writer come; the 1000 bytes it writes are the file's whole content.
        writer.released = true;
        QTRY_COMPARE(watchSide.copy(watchSide.files).size(), std::size_t(1));
        QCOMPARE(watchSide.copy(watchSide.files).front().content, QByteArray(1000, 'f'));
        QTRY_VERIFY(pair.phone->outstandingFileTransfers().empty());
        pair.phone->setDelegate(nullptr);
        pair.watch->setDelegate(nullptr);
    }

    // The tool names every item that the session refused to queue: here no file may grow beyond a
    // few bytes (a full disk).
    void theToolSaysWhatItCouldNotQueue()
    {
        QTemporaryDir dir;
        QProcess tool;
        // Runs in the child between fork and exec. Soft and hard file size limits are both 16
        // bytes, and the ignored SIGXFSZ carries over into the exec'd tool.
        tool.setChildProcessModifier([] {
            rlimit tiny{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &tiny);
            ::signal(SIGXFSZ, SIG_IGN);
        });
        tool.start(QStringLiteral(BREVARO_WATCHLINK_TOOL),
                   {QStringLiteral("--end"), QStringLiteral("phone"), QStringLiteral("--socket"),
                    dir.filePath(QStringLiteral("link")), QStringLiteral("--spool"), dir.filePath(QStringLiteral("phone")),
                    QStringLiteral("--userinfo-series"), QStringLiteral("3"), QStringLiteral("--quit-after"),
                    QStringLiteral("0")});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QStringList errors;
        for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(u"kind").toString() == u"error")
                errors << object.value(u"body").toString();
        }
        // Exactly three errors, one for each item of the series.
        QCOMPARE(errors.size(), 3);
        for (int n = 1; n <= 3; ++n) {
            // The trailing space makes "User-Info 1 " match only item 1, not a number that starts
            // with 1.
            QVERIFY2(errors[n - 1].contains(QStringLiteral("User-Info %1 ").arg(n)), qPrintable(errors[n - 1]));
            QVERIFY2(errors[n - 1].contains(QStringLiteral("Zwischenspeicher")), qPrintable(errors[n - 1]));
        }
    }

    void theWatchKeepsTryingAfterAPeerOfAnotherUser()
    {
        if (geteuid() != 0)
            QSKIP("Needs root to run a peer as another user.");
        QTemporaryDir dir(QStringLiteral("/tmp/brevaro-peer-XXXXXX"));
        QVERIFY(dir.isValid());
        // Sets every permission flag on the folder so the other user can create its socket in it.
        QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
        const QString socket = dir.filePath(QStringLiteral("link"));
        const QByteArray path = QFile::encodeName(socket);
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t child = fork();
        // The child binds the socket name as another user and listens; it reports 'l', then
        // accepts and closes connections for about 20 × 50 ms before it exits.
        if (child == 0) {
            // Another user's listener holds the name for a second, then goes.
            if (syscall(SYS_setgid, 65534) != 0 || syscall(SYS_setuid, 65534) != 0)
                _exit(1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof address.sun_path - 1));
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
                _exit(2);
            (void)::write(ready[1], "l", 1);
            for (int i = 0; i < 20; ++i) {
                pollfd wait{fd, POLLIN, 0};
                // Each connection is accepted and closed at once, so the watch never gets a usable
                // link from it.
                if (::poll(&wait, 1, 50) == 1)
                    ::close(::accept(fd, nullptr, nullptr));
            }
            _exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        pollfd readable{ready[0], POLLIN, 0};
        // Waits up to 10 s for the 'l' that shows the listener is up.
        QVERIFY(::poll(&readable, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1);
        auto watch = WatchLinkSession::local(WatchLinkSession::End::watch, dir.filePath(QStringLiteral("watch")), socket);
        watch->activate();
        // Leaves the watch 300 ms to try the foreign listener; it must not count it as reachable.
        QTest::qWait(300);
        QVERIFY(!watch->isReachable());
        // The listener has gone when its end of the pipe closes (the test process may reap it itself).
        QVERIFY(::poll(&readable, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 0);
        ::close(ready[0]);
        // WNOHANG: reaps the child if it is still there to reap, and never blocks.
        waitpid(child, nullptr, WNOHANG);
        // Our own phone comes up afterwards and is reached.
        auto phone = WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(QStringLiteral("phone")), socket);
        phone->activate();
        // The watch keeps trying after the foreign listener and reaches this user's own phone.
        QTRY_VERIFY_WITH_TIMEOUT(watch->isReachable(), 10000);
    }
};

BREVARO_TEST_GUILESS_MAIN(WatchConnectionTest)

} // namespace brevaro::test

#include "tst_watchconnection.moc"
