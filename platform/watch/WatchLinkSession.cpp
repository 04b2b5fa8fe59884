/*
 * Runs a watch session over a local transport with a spool on disk. Public calls take m_mutex to
 * check state and write the spool, then post work to the Engine. The Engine lives on the session
 * thread, owns the transport, sends the latest context, user info in sequence order and files
 * chunk by chunk, and routes incoming frames to the delegate. Delegate calls run under
 * m_callbackFence. Received user info and files come with a WatchDelivery. Whatever the program
 * does not take during the callback is kept in the spool and handed over again until it is taken.
 * File copies into the spool run on a one-thread pool.
 */
#include "platform/watch/WatchLinkSession.h"

#include "platform/watch/WatchCbor.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <map>

namespace brevaro {

// ---- WatchReply -----------------------------------------------------------------------------------

struct WatchReply::State
{
    // Shared by every copy of one reply. Whichever copy answers first sends, and if the last copy
    // goes without any answer the destructor calls `unanswered` instead.
    Send send;
    std::function<void()> unanswered;
    // exchange lets only the first answer through, even across threads; later calls do nothing.
    std::atomic<bool> answered{false};

    ~State()
    {
        if (!answered.load() && unanswered)
            unanswered();
    }
};

WatchReply::WatchReply(Send send, std::function<void()> unanswered)
    : m_state(std::make_shared<State>())
{
    m_state->send = std::move(send);
    m_state->unanswered = std::move(unanswered);
}

// A default-made reply has no state and ignores calls.
void WatchReply::operator()(const WatchDictionary &reply) const
{
    if (m_state && !m_state->answered.exchange(true))
        m_state->send(reply);
}

// ---- WatchDelivery --------------------------------------------------------------------------------

struct WatchDelivery::State
{
    // Shared by every copy of one delivery: the first call settles with true, and if no copy ever
    // calls, the destructor settles with false.
    Settle settle;
    std::atomic<bool> settled{false};

    ~State()
    {
        if (!settled.load() && settle)
            settle(false);
    }
};

WatchDelivery::WatchDelivery(Settle settle)
    : m_state(std::make_shared<State>())
{
    m_state->settle = std::move(settle);
}

void WatchDelivery::operator()() const
{
    if (m_state && !m_state->settled.exchange(true))
        m_state->settle(true);
}

// ---- frames ---------------------------------------------------------------------------------------

namespace {

// Texts reported to callers and delegates, or logged when the peer is cut off.
const QString notReachable = QStringLiteral("Das Gegenüber ist nicht erreichbar.");
const QString noAnswer = QStringLiteral("Das Gegenüber hat nicht geantwortet.");
const QString notActivated = QStringLiteral("Die Watch-Verbindung ist nicht aktiviert.");
const QString tooLarge = QStringLiteral("Der Inhalt ist für die Watch-Verbindung zu groß.");
const QString spoolUnavailable = QStringLiteral("Der Zwischenspeicher der Watch-Verbindung lässt sich nicht anlegen.");
const QString spoolFull = QStringLiteral("Der Zwischenspeicher der Watch-Verbindung lässt sich nicht beschreiben "
                                         "(ist der Speicher voll?).");
const QString unreadableFrame = QStringLiteral("Das Gegenüber hat einen unlesbaren Rahmen gesendet; die Verbindung "
                                               "wird getrennt.");
const QString tooManyTransfers = QStringLiteral("Das Gegenüber hat zu viele Dateiübertragungen zugleich begonnen; die "
                                                "Verbindung wird getrennt.");
const QString fileTooLarge = QStringLiteral("Das Gegenüber hat eine Datei außerhalb der zulässigen Größe angekündigt; "
                                            "die Verbindung wird getrennt.");
const QString cannotKeep = QStringLiteral("Was ankam, lässt sich nicht im Zwischenspeicher der Watch-Verbindung "
                                          "ablegen (ist der Speicher voll?); die Verbindung wird getrennt.");
const QString unreadableFile = QStringLiteral("Die Datei lässt sich nicht lesen.");

Q_LOGGING_CATEGORY(linkLog, "brevaro.watch.link")

// Files the other side may have on their way at once (it sends one after the other).
constexpr std::size_t maxIncomingFiles = 4;

// Room for the frame's own keys around a body.
constexpr qsizetype frameOverhead = 1024;

// Converted by QCborValue::fromVariant. qint64 becomes a CBOR integer, QByteArray a byte string
// and bool a CBOR boolean, which are the types readFrame expects on the other side.
QByteArray encodeFrame(const QVariantMap &frame)
{
    return QCborValue::fromVariant(frame).toCbor();
}

// Encodes the body only to measure it. Callers compare it against maxFrameBytes minus
// frameOverhead so the keys around it still fit into one frame.
qsizetype encodedSize(const WatchDictionary &body)
{
    return QCborValue::fromVariant(body).toCbor().size();
}

// Copies `source` into the new owner-only file `target` a chunk at a time while `wanted` holds;
// the target goes again when the copy fails, is given up or grows beyond `limit` bytes.
bool copyIntoQueueFile(const QString &source, const QString &target, qint64 limit, const std::function<bool()> &wanted)
{
    QFile in(source);
    QFile out(target);
    // NewOnly makes the copy fail instead of overwriting an existing target.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QByteArray buffer(WatchLinkSession::fileChunkBytes, Qt::Uninitialized);
    bool copied = true;
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read == 0)
            break;
        // The limit is checked before writing. For example, with a limit of 100, 96 bytes written
        // and a 10-byte read, the copy fails without writing those 10. `wanted` is asked after
        // each chunk, so a cancel stops the copy within one chunk.
        if (read < 0 || out.pos() + read > limit || out.write(buffer.constData(), read) != read || !wanted()) {
            copied = false;
            break;
        }
    }
    // The flush runs even after a failure, and a failed flush also fails the copy, so no partial
    // target is left behind.
    copied = out.flush() && copied;
    out.close();
    if (!copied)
        out.remove();
    return copied;
}

} // namespace

// ---- engine (on the session thread) -----------------------------------------------------------

class WatchLinkSession::Engine : public QObject
{
public:
    // The session moves the engine to its thread right after making it. All its members run there
    // and reach the session's shared state only under m_mutex.
    Engine(WatchLinkSession &session, TransportFactory factory)
        : m_session(session)
        , m_factory(std::move(factory))
    {
    }

    ~Engine() override
    {
        // The transport's end reports a disconnection into this engine: cut the signals before
        // any member goes.
        if (m_transport) {
            // Disconnecting first keeps the transport's teardown from calling onDisconnected on an
            // engine that is being destroyed.
            m_transport->disconnect(this);
            m_transport.reset();
        }
        // Partly received files are deleted from disk.
        discardIncoming();
    }

    // Runs `call` on the delegate while clearing the delegate waits; false when there is none.
    template <typename Call>
    bool toDelegate(Call &&call)
    {
        // Holding the fence for the whole call is what lets setDelegate wait for a callback in
        // progress. The delegate pointer itself is read under m_mutex.
        QMutexLocker fence(&m_session.m_callbackFence);
        WatchSessionDelegate *delegate = m_session.delegate();
        if (!delegate)
            return false;
        call(*delegate);
        return true;
    }

    void activate()
    {
        WatchActivationState state;
        QString error;
        {
            QMutexLocker lock(&m_session.m_mutex);
            // The spool is opened once. After a failed open, activation reports notActivated with
            // the spool error instead of the scripted state.
            const bool opened = m_session.ensureOpen();
            state = opened ? m_session.m_scriptedState : WatchActivationState::notActivated;
            error = opened ? m_session.m_scriptedError : spoolUnavailable;
            m_session.m_state = state;
        }
        toDelegate([&](WatchSessionDelegate &delegate) { delegate.activationDidComplete(state, error); });
        if (state != WatchActivationState::activated)
            return;
        // What an earlier run of the program did not take comes first.
        handOverKept();
        // The transport is made on the first successful activation only; a later activation reuses
        // it and sends what waits.
        if (!m_transport) {
            m_transport = m_factory();
            m_transport->setParent(this);
            connect(m_transport.get(), &WatchTransport::connected, this, [this] { onConnected(); });
            connect(m_transport.get(), &WatchTransport::disconnected, this, [this] { onDisconnected(); });
            connect(m_transport.get(), &WatchTransport::frameReceived, this,
                    [this](const QByteArray &frame) { onFrame(frame); });
            connect(m_transport.get(), &WatchTransport::drained, this, [this] { pumpFile(); });
            m_transport->start();
        } else {
            flush();
        }
    }

    // Each state is published under the lock before its callback. Inside sessionDidBecomeInactive,
    // activationState reads inactive; inside sessionDidDeactivate, it reads notActivated.
    void deactivate()
    {
        {
            QMutexLocker lock(&m_session.m_mutex);
            m_session.m_state = WatchActivationState::inactive;
        }
        toDelegate([](WatchSessionDelegate &delegate) { delegate.sessionDidBecomeInactive(); });
        {
            QMutexLocker lock(&m_session.m_mutex);
            m_session.m_state = WatchActivationState::notActivated;
        }
        toDelegate([](WatchSessionDelegate &delegate) { delegate.sessionDidDeactivate(); });
    }

    // Sending needs both a live connection and an activated session.
    bool connected() const { return m_transport && m_transport->isConnected() && activated(); }

    bool activated() const
    {
        QMutexLocker lock(&m_session.m_mutex);
        return m_session.m_state == WatchActivationState::activated;
    }

    // Everything waiting goes out in order: the latest context, the user info, then the files.
    void flush()
    {
        if (!connected())
            return;
        sendPendingContext();
        std::vector<std::pair<qint64, WatchDictionary>> items;
        QString origin;
        {
            QMutexLocker lock(&m_session.m_mutex);
            origin = m_session.m_spool.origin();
            // The mark counts for its origin only: a queue that emptied numbers anew from 1.
            const qint64 sent = origin == m_sentOrigin ? m_sentUserInfo : 0;
            for (const auto &[sequence, body] : m_session.m_spool.pendingUserInfo()) {
                if (sequence > sent)
                    items.emplace_back(sequence, body);
            }
        }
        for (const auto &[sequence, body] : items)
            sendItem(QStringLiteral("u"), origin, sequence, body);
        pumpFile();
    }

    void sendPendingContext()
    {
        if (!connected())
            return;
        std::optional<WatchSpool::Item> item;
        QString origin;
        {
            QMutexLocker lock(&m_session.m_mutex);
            // Only the latest context is pending; an older one is never sent again.
            item = m_session.m_spool.pendingContext();
            origin = m_session.m_spool.origin();
        }
        if (item)
            sendItem(QStringLiteral("c"), origin, item->sequence, item->body);
    }

    void sendItem(const QString &type, const QString &origin, qint64 sequence, const WatchDictionary &body)
    {
        // Only user info moves the mark. A context goes out again whole whenever
        // sendPendingContext runs.
        if (type == u"u") {
            if (origin != m_sentOrigin) {
                m_sentOrigin = origin;
                m_sentUserInfo = 0;
            }
            m_sentUserInfo = std::max(m_sentUserInfo, sequence);
        }
        m_transport->send(encodeFrame({{QStringLiteral("t"), type},
                                       {QStringLiteral("o"), origin},
                                       {QStringLiteral("s"), sequence},
                                       {QStringLiteral("b"), body}}));
    }

    void sendMessage(const WatchDictionary &message, ReplyHandler onReply, ErrorHandler onError)
    {
        std::optional<QString> failure;
        {
            QMutexLocker lock(&m_session.m_mutex);
            // A scripted failure takes precedence over the connection and size checks.
            failure = m_session.m_messageFailure;
        }
        if (!failure && !connected())
            failure = notReachable;
        if (!failure && encodedSize(message) > LocalSocketTransport::maxFrameBytes - frameOverhead)
            failure = tooLarge;
        if (failure) {
            if (onError)
                onError(*failure);
            return;
        }
        // Ids count up from 1 on each engine.
        const qint64 id = ++m_nextMessage;
        const bool wantsReply = bool(onReply);
        // Only messages that expect a reply are tracked and timed; others get neither a reply nor
        // a timeout error.
        if (wantsReply) {
            m_waiting.emplace(id, Waiting{std::move(onReply), std::move(onError)});
            // If a reply or error came first, the entry is gone and fail does nothing.
            QTimer::singleShot(messageTimeout, this, [this, id] { fail(id, noAnswer); });
        }
        m_transport->send(encodeFrame({{QStringLiteral("t"), QStringLiteral("m")},
                                       {QStringLiteral("i"), id},
                                       {QStringLiteral("r"), wantsReply},
                                       {QStringLiteral("b"), message}}));
    }

    void fail(qint64 id, const QString &error)
    {
        const auto found = m_waiting.find(id);
        if (found == m_waiting.end())
            return;
        // The handler is taken out and the entry erased before the call, so a handler that sends
        // again or fails again sees a consistent map.
        const ErrorHandler onError = std::move(found->second.onError);
        m_waiting.erase(found);
        if (onError)
            onError(error);
    }

    void cancelFile(const QString &id)
    {
        // Only the file being sent right now needs a cancel frame. A queued file was already
        // removed from the spool by the session. pumpFile then moves on to the next file.
        if (m_outgoing && m_outgoing->id == id) {
            m_outgoing.reset();
            if (connected())
                m_transport->send(encodeFrame({{QStringLiteral("t"), QStringLiteral("fc")}, {QStringLiteral("i"), id}}));
        }
        pumpFile();
    }

    // Sends the first queued file chunk by chunk while the connection takes it.
    void pumpFile()
    {
        if (!connected())
            return;
        if (!m_outgoing) {
            std::optional<WatchFileTransfer> next;
            {
                QMutexLocker lock(&m_session.m_mutex);
                for (const WatchFileTransfer &transfer : m_session.m_spool.pendingFiles()) {
                    // Skips files fully sent and still waiting for the peer's acknowledgement, and
                    // files still being copied into the spool.
                    if (!m_awaitingAck.contains(transfer.id) && !m_session.m_spool.isCopying(transfer.id)) {
                        next = transfer;
                        break;
                    }
                }
            }
            if (!next)
                return;
            auto outgoing = std::make_unique<Outgoing>();
            outgoing->id = next->id;
            outgoing->file.setFileName(next->file);
            if (!outgoing->file.open(QIODevice::ReadOnly)) {
                // An unreadable spool file is removed and reported to the delegate, then the next
                // file is tried.
                finishFile(next->id, unreadableFile);
                pumpFile();
                return;
            }
            m_outgoing = std::move(outgoing);
            // The start frame announces the size, and the receiver checks every chunk against it.
            m_transport->send(encodeFrame({{QStringLiteral("t"), QStringLiteral("f")},
                                           {QStringLiteral("i"), next->id},
                                           {QStringLiteral("m"), next->metadata},
                                           {QStringLiteral("z"), m_outgoing->file.size()}}));
        }
        // At most about two chunks wait in the transport. The drained signal calls pumpFile again
        // to continue. For example, at 1.5 chunks pending, one more is queued and the loop stops.
        while (m_outgoing && m_transport->pendingBytes() < 2 * fileChunkBytes) {
            const QByteArray chunk = m_outgoing->file.read(fileChunkBytes);
            if (!chunk.isEmpty()) {
                m_transport->send(encodeFrame({{QStringLiteral("t"), QStringLiteral("d")},
                                               {QStringLiteral("i"), m_outgoing->id},
                                               {QStringLiteral("b"), chunk}}));
                continue;
            }
            // An empty read means the end. The file then waits in m_awaitingAck for an
            // acknowledgement of kind "f", and the next file starts right away.
            m_transport->send(encodeFrame({{QStringLiteral("t"), QStringLiteral("fe")},
                                           {QStringLiteral("i"), m_outgoing->id}}));
            m_awaitingAck.insert(m_outgoing->id);
            m_outgoing.reset();
            pumpFile();
            return;
        }
    }

    void finishFile(const QString &id, const QString &error)
    {
        // removeFile finds nothing when the file is already gone, for example after a cancel, and
        // then nothing is reported.
        m_awaitingAck.remove(id);
        std::optional<WatchFileTransfer> transfer;
        {
            QMutexLocker lock(&m_session.m_mutex);
            transfer = m_session.m_spool.removeFile(id);
        }
        if (transfer)
            reportFile(*transfer, error);
    }

    void reportFile(const WatchFileTransfer &transfer, const QString &error)
    {
        toDelegate([&](WatchSessionDelegate &delegate) { delegate.didFinishFileTransfer(transfer, error); });
    }

    void onConnected()
    {
        {
            QMutexLocker lock(&m_session.m_mutex);
            m_session.m_reachable = true;
        }
        // Each connection starts the mark at zero, so all pending user info is sent again. The
        // receiver acknowledges items it already has without handing them over twice.
        m_sentUserInfo = 0;
        toDelegate([](WatchSessionDelegate &delegate) { delegate.reachabilityDidChange(true); });
        // Kept items reach the program before anything new arrives on this connection.
        handOverKept();
        flush();
    }

    void onDisconnected()
    {
        {
            QMutexLocker lock(&m_session.m_mutex);
            // A second disconnection, or one after stop has cleared m_reachable, returns here
            // without repeating the cleanup.
            if (!m_session.m_reachable)
                return;
            m_session.m_reachable = false;
        }
        m_outgoing.reset();
        // Files sent but never acknowledged are still in the spool, so pumpFile sends them again
        // on the next connection.
        m_awaitingAck.clear();
        // What arrived of a file so far is of no use: the sender starts it again.
        discardIncoming();
        m_sentUserInfo = 0;
        // The ids are copied first because fail erases from m_waiting.
        std::vector<qint64> waiting;
        for (const auto &entry : m_waiting)
            waiting.push_back(entry.first);
        for (qint64 id : waiting)
            fail(id, notReachable);
        toDelegate([](WatchSessionDelegate &delegate) { delegate.reachabilityDidChange(false); });
    }

    void discardIncoming()
    {
        for (auto &[id, incoming] : m_incoming)
            incoming->file.remove();
        m_incoming.clear();
    }

    // The other side does not keep to the protocol: it is cut off (and may come again).
    void refuse(const QString &why)
    {
        qCWarning(linkLog).noquote() << why;
        m_transport->closeConnection();
    }

    void onFrame(const QByteArray &bytes)
    {
        // Any decoding failure or wrong-typed key drops the connection. A frame of a type not
        // handled below is ignored.
        std::optional<watchcbor::Frame> decoded = watchcbor::readFrame(bytes);
        if (!decoded) {
            refuse(unreadableFrame);
            return;
        }
        const watchcbor::Frame &frame = *decoded;
        const QString &type = frame.type;
        const QString &id = frame.id;

        if (type == u"c" || type == u"u") {
            receiveItem(frame);
        } else if (type == u"a") {
            // A file acknowledgement ends that transfer as a success and starts the next one.
            if (frame.kind == u"f") {
                finishFile(id, {});
                pumpFile();
                return;
            }
            std::optional<WatchSpool::Item> again;
            {
                QMutexLocker lock(&m_session.m_mutex);
                // A refusal carries the receiver's newest context number. When contextRefused
                // returns an item, the pending context is sent again.
                if (frame.kind == u"c" && frame.newest > 0)
                    again = m_session.m_spool.contextRefused(frame.origin, frame.sequence, frame.newest);
                else if (frame.kind == u"c")
                    m_session.m_spool.contextDelivered(frame.origin, frame.sequence);
                else if (frame.kind == u"u")
                    m_session.m_spool.userInfoDelivered(frame.origin, frame.sequence);
            }
            if (again)
                sendPendingContext();
        } else if (type == u"m") {
            receiveMessage(frame.number, frame.wantsReply, frame.body);
        } else if (type == u"r" || type == u"e") {
            // Replies and errors for an unknown or timed-out id are dropped.
            const auto found = m_waiting.find(frame.number);
            if (found == m_waiting.end())
                return;
            Waiting waiting = std::move(found->second);
            m_waiting.erase(found);
            if (type == u"r") {
                if (waiting.onReply)
                    waiting.onReply(frame.body);
            } else if (waiting.onError) {
                waiting.onError(frame.error);
            }
        } else if (type == u"f") {
            receiveFileStart(id, frame.metadata, frame.size);
        } else if (type == u"d") {
            receiveChunk(id, frame.chunk);
        } else if (type == u"fe") {
            receiveFileEnd(id);
        } else if (type == u"fc") {
            // The sender cancelled: the partial file is deleted, and an unknown id is ignored.
            if (const auto found = m_incoming.find(id); found != m_incoming.end()) {
                found->second->file.remove();
                m_incoming.erase(found);
            }
        }
    }

    // A context or user-info item: handed over once, and acknowledged only when the program has
    // it (or had it before). Without a delegate (a program on its way out) it stays with the sender.
    void receiveItem(const watchcbor::Frame &frame)
    {
        const bool context = frame.type == u"c";
        // Example: with newest context 7 for that origin, an incoming context 5 is not new, so it
        // is acknowledged carrying 7 and the sender sends again above 7. Context 9 is applied and
        // acknowledged plainly, since newest was read before it was accepted.
        qint64 newest = 0;
        {
            // The fence covers both the check and the hand-over, so the delegate cannot change in
            // between.
            QMutexLocker fence(&m_session.m_callbackFence);
            WatchSessionDelegate *delegate = m_session.delegate();
            if (!delegate)
                return;
            bool fresh;
            {
                QMutexLocker lock(&m_session.m_mutex);
                fresh = context ? m_session.m_spool.isNewContext(frame.origin, frame.sequence)
                                : m_session.m_spool.isNewUserInfo(frame.origin, frame.sequence);
                newest = m_session.m_spool.newestContext(frame.origin);
            }
            // Handed over first, remembered right after: a kill in between hands this one item
            // over again after the restart rather than never. A program that ends before it
            // applied a context finds it as the received context at its next activation.
            if (fresh && context) {
                delegate->didReceiveApplicationContext(frame.body);
                QMutexLocker lock(&m_session.m_mutex);
                m_session.m_spool.acceptContext(frame.origin, frame.sequence, frame.body);
            } else if (fresh && !handOverUserInfo(*delegate, frame)) {
                return;
            }
        }
        // An older context than the one applied was not applied: the sender learns the newest
        // number and sends its context again above it.
        acknowledge(frame.type, frame.origin, frame.sequence, {}, context && frame.sequence < newest ? newest : 0);
    }

    // What the program does not take within the callback waits in the spool until it does. False
    // when the spool cannot keep it: then nothing more is taken on this connection, so that no
    // later item is remembered before this one, and the sender sends it again when it reconnects.
    bool handOverUserInfo(WatchSessionDelegate &delegate, const watchcbor::Frame &frame)
    {
        handOverKept();
        // The entry must exist before the callback, so a delivery called during the callback finds
        // it in m_handOvers.
        const qint64 number = beginHandOver();
        delegate.receiveUserInfo(frame.body, m_session.deliveryOf(number));
        QMutexLocker lock(&m_session.m_mutex);
        // On failure the item is not accepted, so it is not marked as received and the sender
        // sends it again.
        if (keepUnlessTaken(number, [&] { return m_session.m_spool.keepUserInfo(number, frame.body); }) != Kept::failed) {
            m_session.m_spool.acceptUserInfo(frame.origin, frame.sequence);
            return true;
        }
        lock.unlock();
        refuse(cannotKeep);
        return false;
    }

    qint64 beginHandOver()
    {
        QMutexLocker lock(&m_session.m_mutex);
        // The arrival number links the spool entry, the hand-over entry and the delivery.
        const qint64 number = m_session.m_spool.reserveArrival();
        m_session.m_handOvers.emplace(number, HandOver{});
        return number;
    }

    enum class Kept { taken, kept, failed };

    // After the delegate's callback, under the session's lock: what the program has not taken yet
    // waits in the spool until it does. When the spool cannot keep it, the hand-over is forgotten
    // (should the program still take it, nothing is recorded).
    template <typename Keep>
    Kept keepUnlessTaken(qint64 number, Keep &&keep)
    {
        // Not checked against end(): beginHandOver made the entry, and settle erases only entries
        // already marked kept.
        const auto found = m_session.m_handOvers.find(number);
        if (found->second.taken) {
            m_session.m_handOvers.erase(found);
            return Kept::taken;
        }
        if (!keep()) {
            m_session.m_handOvers.erase(found);
            return Kept::failed;
        }
        // From here a later delivery(true) removes the item from the spool through arrivalTaken.
        found->second.kept = true;
        return Kept::kept;
    }

    // Hands over what the spool keeps for the program and the program does not hold: items an
    // earlier run did not take, and items the program let go without taking them.
    void handOverKept()
    {
        QMutexLocker fence(&m_session.m_callbackFence);
        WatchSessionDelegate *delegate = m_session.delegate();
        if (!delegate)
            return;
        std::vector<std::pair<qint64, WatchSpool::Arrival>> due;
        {
            QMutexLocker lock(&m_session.m_mutex);
            for (const auto &[number, arrival] : m_session.m_spool.arrivals()) {
                // Arrivals the program already holds are skipped. Every other one, new or let go
                // without being taken, is marked as held again and handed over again.
                const auto [entry, added] = m_session.m_handOvers.try_emplace(number);
                if (!added && entry->second.inHand)
                    continue;
                entry->second = HandOver{true, false, true};
                due.emplace_back(number, arrival);
            }
        }
        // The callbacks run after m_mutex is released but still under the fence.
        for (const auto &[number, arrival] : due) {
            if (arrival.isFile())
                delegate->receiveFile(arrival.file, arrival.metadata, m_session.deliveryOf(number));
            else
                delegate->receiveUserInfo(arrival.body, m_session.deliveryOf(number));
        }
    }

    void acknowledge(const QString &kind, const QString &origin, qint64 sequence, const QString &id, qint64 newest = 0)
    {
        // An acknowledgement without a connection is dropped. The sender sends the item again and
        // it is recognised as already received.
        if (!m_transport->isConnected())
            return;
        QVariantMap frame{{QStringLiteral("t"), QStringLiteral("a")},
                          {QStringLiteral("k"), kind},
                          {QStringLiteral("s"), sequence},
                          {QStringLiteral("i"), id}};
        // The item's origin: a sender whose queue emptied in between numbers anew.
        if (!origin.isEmpty())
            frame.insert(QStringLiteral("o"), origin);
        if (newest > 0)
            frame.insert(QStringLiteral("n"), newest);
        m_transport->send(encodeFrame(frame));
    }

    void receiveMessage(qint64 id, bool wantsReply, const WatchDictionary &body)
    {
        WatchReply reply;
        if (wantsReply) {
            QPointer<Engine> self(this);
            // The reply may be called from any thread and after the engine is gone. It queues the
            // send onto the engine's thread, and the QPointer turns it into nothing once the
            // engine is destroyed.
            const auto send = [self, id](const QVariantMap &frame) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, id, frame] {
                        if (!self || !self->m_transport)
                            return;
                        QVariantMap full = frame;
                        full.insert(QStringLiteral("i"), id);
                        self->m_transport->send(encodeFrame(full));
                    },
                    Qt::QueuedConnection);
            };
            reply = WatchReply(
                [send](const WatchDictionary &answer) {
                    send({{QStringLiteral("t"), QStringLiteral("r")}, {QStringLiteral("b"), answer}});
                },
                [send] { send({{QStringLiteral("t"), QStringLiteral("e")}, {QStringLiteral("x"), noAnswer}}); });
        }
        toDelegate([&](WatchSessionDelegate &delegate) { delegate.didReceiveMessage(body, reply); });
    }

    void receiveFileStart(const QString &id, const WatchDictionary &metadata, qint64 size)
    {
        if (const auto found = m_incoming.find(id); found != m_incoming.end()) {
            // Announced again: the earlier start is of no use.
            found->second->file.remove();
            m_incoming.erase(found);
        }
        // Counted after a re-announced id was removed, so announcing the same id again does not
        // count twice.
        if (m_incoming.size() >= maxIncomingFiles) {
            refuse(tooManyTransfers);
            return;
        }
        // Both limits cut the whole connection rather than dropping only this file.
        if (size < 0 || size > maxFileBytes) {
            refuse(fileTooLarge);
            return;
        }
        auto incoming = std::make_unique<Incoming>();
        incoming->metadata = metadata;
        incoming->size = size;
        bool seen;
        {
            QMutexLocker lock(&m_session.m_mutex);
            seen = m_session.m_spool.fileSeen(id);
            incoming->file.setFileName(m_session.m_spool.newIncomingFile());
        }
        // A file already received is not written. Its chunks are ignored because the file is never
        // opened, and its end is simply acknowledged.
        incoming->seen = seen;
        // If the open fails, chunks are ignored and the end arrives with the file closed, so no
        // acknowledgement is sent.
        if (!seen && incoming->file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            incoming->file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_incoming[id] = std::move(incoming);
    }

    void receiveChunk(const QString &id, const QByteArray &chunk)
    {
        const auto found = m_incoming.find(id);
        if (found == m_incoming.end() || !found->second->file.isOpen())
            return;
        Incoming &incoming = *found->second;
        // Nothing beyond the announced size is written: the transfer fails at its end.
        if (chunk.size() > incoming.size - incoming.file.pos() || incoming.file.write(chunk) != chunk.size()) {
            incoming.file.remove();
            return;
        }
    }

    void receiveFileEnd(const QString &id)
    {
        const auto found = m_incoming.find(id);
        if (found == m_incoming.end())
            return;
        std::unique_ptr<Incoming> incoming = std::move(found->second);
        m_incoming.erase(found);
        if (!incoming->seen) {
            if (!incoming->file.isOpen())
                return;
            incoming->file.close();
            // A file shorter than announced is removed without an acknowledgement.
            if (incoming->file.size() != incoming->size) {
                incoming->file.remove();
                return;
            }
            // Handed over from where it arrived; what the program does not take at once waits in
            // the spool for it. Without a delegate it is not taken and the sender keeps it.
            QMutexLocker fence(&m_session.m_callbackFence);
            WatchSessionDelegate *delegate = m_session.delegate();
            if (!delegate) {
                incoming->file.remove();
                return;
            }
            // Kept items go first, so the program receives arrivals in order.
            handOverKept();
            const qint64 number = beginHandOver();
            const QString arrived = incoming->file.fileName();
            delegate->receiveFile(arrived, incoming->metadata, m_session.deliveryOf(number));
            Kept kept;
            {
                QMutexLocker lock(&m_session.m_mutex);
                kept = keepUnlessTaken(number, [&] { return m_session.m_spool.keepFile(number, arrived, incoming->metadata); });
                if (kept != Kept::failed)
                    m_session.m_spool.markFileSeen(id);
            }
            // The arrived file stays only when kept in the spool. If it was taken during the
            // callback, or could not be kept, it is deleted right after the callback.
            if (kept != Kept::kept)
                QFile::remove(arrived);
            if (kept == Kept::failed) {
                refuse(cannotKeep);
                return;
            }
        }
        // Files already received are acknowledged too, so a file resent after a lost
        // acknowledgement still completes.
        acknowledge(QStringLiteral("f"), {}, 0, id);
    }

private:
    // The handlers of a message waiting for its reply, keyed by message id in m_waiting.
    struct Waiting
    {
        ReplyHandler onReply;
        ErrorHandler onError;
    };
    // The one file being sent right now; at most one exists at a time.
    struct Outgoing
    {
        QString id;
        QFile file;
    };
    // One per announced file id, at most maxIncomingFiles at a time; `seen` marks a file received
    // before.
    struct Incoming
    {
        QFile file;
        WatchDictionary metadata;
        qint64 size = 0;
        bool seen = false;
    };

    WatchLinkSession &m_session;
    TransportFactory m_factory;
    std::unique_ptr<WatchTransport> m_transport;
    qint64 m_nextMessage = 0;
    // The highest user-info number sent on this connection, and the origin it counts for.
    QString m_sentOrigin;
    qint64 m_sentUserInfo = 0;
    std::map<qint64, Waiting> m_waiting;
    std::unique_ptr<Outgoing> m_outgoing;
    // Ids sent completely and waiting for the peer's acknowledgement; cleared on disconnection.
    QSet<QString> m_awaitingAck;
    std::map<QString, std::unique_ptr<Incoming>> m_incoming;
};

// ---- session --------------------------------------------------------------------------------------

std::unique_ptr<WatchLinkSession> WatchLinkSession::local(End end, QString spoolFolder, QString serverName)
{
    // The phone end listens and the watch end connects, both under serverName.
    const auto role = end == End::phone ? LocalSocketTransport::Role::listen : LocalSocketTransport::Role::connect;
    return std::make_unique<WatchLinkSession>(std::move(spoolFolder), [role, serverName] {
        return std::make_unique<LocalSocketTransport>(role, serverName);
    });
}

QString WatchLinkSession::defaultSpoolFolder(End end)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(end == End::phone ? QStringLiteral("brevaro/watchlink-phone")
                                    : QStringLiteral("brevaro/watchlink-watch"));
}

WatchLinkSession::WatchLinkSession(QString spoolFolder, TransportFactory transport)
    : m_spool(std::move(spoolFolder))
    , m_anchor(std::make_shared<Anchor>())
{
    m_anchor->session = this;
    // A single copy thread: file copies into the spool run one after another.
    m_copies.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("watch-session"));
    m_engine = new Engine(*this, std::move(transport));
    m_engine->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_engine, &QObject::deleteLater);
    m_thread.start();
}

WatchLinkSession::~WatchLinkSession()
{
    // stop runs before the anchor is cleared. Until then, a delivery may still settle.
    stop();
    // A delivery called later settles nothing.
    QMutexLocker lock(&m_anchor->mutex);
    m_anchor->session = nullptr;
}

void WatchLinkSession::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        // Nothing is posted to the engine from now on; it goes with its thread.
        m_engine = nullptr;
        m_reachable = false;
    }
    // Copies under way end in the spool: a restart sends them.
    m_copies.waitForDone();
    m_thread.quit();
    m_thread.wait();
}

void WatchLinkSession::post(std::function<void(Engine &)> work)
{
    QMutexLocker lock(&m_mutex);
    if (!m_engine)
        return;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, work = std::move(work)] { work(*engine); }, Qt::QueuedConnection);
}

bool WatchLinkSession::ensureOpen()
{
    // The open is tried at most once: a failure is remembered and not retried.
    if (!m_opened && !m_openFailed) {
        m_opened = m_spool.open();
        m_openFailed = !m_opened;
    }
    return m_opened;
}

WatchDelivery WatchLinkSession::deliveryOf(qint64 number)
{
    // The delivery holds the anchor, not the session, so a call after the session is destroyed
    // finds a null session and does nothing.
    return WatchDelivery([anchor = m_anchor, number](bool taken) {
        QMutexLocker lock(&anchor->mutex);
        if (anchor->session)
            anchor->session->settle(number, taken);
    });
}

void WatchLinkSession::settle(qint64 number, bool taken)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_handOvers.find(number);
    // Unknown numbers are ignored, such as arrivals already settled or hand-overs forgotten after
    // a failed keep.
    if (found == m_handOvers.end())
        return;
    HandOver &handOver = found->second;
    if (!taken) {
        // Let go without being taken: handed over again later.
        handOver.inHand = false;
        return;
    }
    if (!handOver.kept) {
        // Taken within the callback: the engine learns it when the callback returns.
        handOver.taken = true;
        return;
    }
    m_spool.arrivalTaken(number);
    m_handOvers.erase(found);
}

WatchSessionDelegate *WatchLinkSession::delegate() const
{
    QMutexLocker lock(&m_mutex);
    return m_delegate;
}

void WatchLinkSession::scriptActivation(WatchActivationState state, QString error)
{
    QMutexLocker lock(&m_mutex);
    m_scriptedState = state;
    m_scriptedError = std::move(error);
}

void WatchLinkSession::scriptContextFailure(std::optional<QString> error)
{
    QMutexLocker lock(&m_mutex);
    m_contextFailure = std::move(error);
}

void WatchLinkSession::scriptMessageFailure(std::optional<QString> error)
{
    QMutexLocker lock(&m_mutex);
    m_messageFailure = std::move(error);
}

void WatchLinkSession::scriptDeactivation()
{
    post([](Engine &engine) { engine.deactivate(); });
}

WatchActivationState WatchLinkSession::activationState() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

void WatchLinkSession::setDelegate(WatchSessionDelegate *delegate)
{
    // Waits for a callback running now: the old delegate is not called once this returns.
    QMutexLocker fence(&m_callbackFence);
    QMutexLocker lock(&m_mutex);
    m_delegate = delegate;
}

void WatchLinkSession::activate()
{
    post([](Engine &engine) { engine.activate(); });
}

bool WatchLinkSession::isReachable() const
{
    QMutexLocker lock(&m_mutex);
    // Reachable counts only while the session is activated.
    return m_reachable && m_state == WatchActivationState::activated;
}

WatchDictionary WatchLinkSession::applicationContext() const
{
    QMutexLocker lock(&m_mutex);
    return m_spool.sentContext();
}

WatchDictionary WatchLinkSession::receivedApplicationContext() const
{
    QMutexLocker lock(&m_mutex);
    return m_spool.receivedContext();
}

std::optional<QString> WatchLinkSession::updateApplicationContext(const WatchDictionary &context)
{
    {
        QMutexLocker lock(&m_mutex);
        // A context needs an activated session, whereas user info needs only an open spool.
        if (m_state != WatchActivationState::activated)
            return notActivated;
        if (m_contextFailure)
            return m_contextFailure;
        if (encodedSize(context) > LocalSocketTransport::maxFrameBytes - frameOverhead)
            return tooLarge;
        if (!m_spool.setContext(context))
            return spoolFull;
    }
    // The engine sends only while connected. Otherwise the stored context goes out in the flush of
    // the next connection.
    post([](Engine &engine) { engine.sendPendingContext(); });
    return std::nullopt;
}

void WatchLinkSession::sendMessage(const WatchDictionary &message, ReplyHandler onReply, ErrorHandler onError)
{
    post([message, onReply = std::move(onReply), onError = std::move(onError)](Engine &engine) mutable {
        engine.sendMessage(message, std::move(onReply), std::move(onError));
    });
}

std::optional<QString> WatchLinkSession::transferUserInfo(const WatchDictionary &userInfo)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!ensureOpen())
            return spoolUnavailable;
        if (encodedSize(userInfo) > LocalSocketTransport::maxFrameBytes - frameOverhead)
            return tooLarge;
        if (!m_spool.enqueueUserInfo(userInfo))
            return spoolFull;
    }
    post([](Engine &engine) { engine.flush(); });
    return std::nullopt;
}

std::optional<WatchFileTransfer> WatchLinkSession::transferFile(const QString &file, const WatchDictionary &metadata)
{
    const QFileInfo source(file);
    // Checked before anything is reserved in the spool. A missing, unreadable or oversized source
    // returns nothing, with no error text.
    if (!source.exists() || source.isDir() || !source.isReadable() || source.size() > maxFileBytes)
        return std::nullopt;
    std::optional<WatchFileTransfer> transfer;
    {
        QMutexLocker lock(&m_mutex);
        if (!ensureOpen())
            return std::nullopt;
        transfer = m_spool.beginFile(metadata);
    }
    // Copied off this thread and outside the lock: a large file holds up neither the caller nor
    // the session thread.
    m_copies.start([this, made = *transfer, file] { copyIntoQueue(made, file); });
    return transfer;
}

void WatchLinkSession::copyIntoQueue(const WatchFileTransfer &transfer, const QString &source)
{
    // Asked after every chunk: cancelFileTransfer removes the spool entry, isCopying turns false
    // and the copy stops.
    const bool copied = copyIntoQueueFile(source, transfer.file, maxFileBytes, [this, &transfer] {
        QMutexLocker lock(&m_mutex);
        return m_spool.isCopying(transfer.id);
    });
    bool queued = false;
    QString error;
    {
        QMutexLocker lock(&m_mutex);
        // A transfer cancelled meanwhile ends without a word.
        const bool cancelled = !m_spool.isCopying(transfer.id);
        // Cancelled: nothing is said. Copied and recorded: the file is queued. Copied but not
        // recorded: spoolFull. Copy failed: unreadableFile. Both failures remove the spool entry.
        if (copied && m_spool.fileCopied(transfer.id)) {
            queued = true;
        } else if (!cancelled) {
            m_spool.removeFile(transfer.id);
            error = copied ? spoolFull : unreadableFile;
        }
    }
    // Posted to the engine, so the delegate hears of the file on the session thread.
    if (queued)
        post([](Engine &engine) { engine.pumpFile(); });
    else if (!error.isEmpty())
        post([transfer, error](Engine &engine) { engine.reportFile(transfer, error); });
}

std::vector<WatchFileTransfer> WatchLinkSession::outstandingFileTransfers() const
{
    QMutexLocker lock(&m_mutex);
    return m_spool.pendingFiles();
}

void WatchLinkSession::cancelFileTransfer(const QString &id)
{
    {
        QMutexLocker lock(&m_mutex);
        // Removed first, so a copy under way stops and pumpFile does not pick the file again.
        m_spool.removeFile(id);
    }
    post([id](Engine &engine) { engine.cancelFile(id); });
}

} // namespace brevaro
