#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The connection between the phone app and the watch program: activation, the latest application
// context, a queue of user info, immediate messages with and without reply, file transfers and
// reachability. Dictionaries hold text, Boolean, integer, floating-point and byte values, lists
// and nested dictionaries.
namespace brevaro {

using WatchDictionary = QVariantMap;

// The numbers the connection reports for its state.
enum class WatchActivationState { notActivated = 0, inactive = 1, activated = 2 };

// Answers one message that asked for a reply. Copies share one answer: the first call sends it,
// later calls do nothing; when the last copy goes unanswered, the sender gets an error.
class WatchReply
{
public:
    using Send = std::function<void(const WatchDictionary &)>;
    WatchReply() = default;
    explicit WatchReply(Send send, std::function<void()> unanswered);
    void operator()(const WatchDictionary &reply) const;
    explicit operator bool() const { return bool(m_state); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Tells the session that the program has taken one item that arrived (user info or a file).
// Until then the session keeps the item for the program, so a program that ends before its work
// on the item ran gets it again at its next start. Copies share one state: the first call counts,
// later calls do nothing; when the last copy goes uncalled, the item is handed over again (at the
// next activation, connection or arrival). A default-made one takes nothing.
class WatchDelivery
{
public:
    using Settle = std::function<void(bool taken)>;
    WatchDelivery() = default;
    explicit WatchDelivery(Settle settle);
    void operator()() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// One file on its way to the other side.
struct WatchFileTransfer
{
    QString id;
    // The sender's copy of the file (kept until the other side has it).
    QString file;
    WatchDictionary metadata;
};

// Callbacks arrive on the session's own thread, never on the GUI thread. A method left at its
// default means the program does not handle that callback.
class WatchSessionDelegate
{
public:
    virtual ~WatchSessionDelegate() = default;
    // `error` is empty on success.
    virtual void activationDidComplete(WatchActivationState state, const QString &error)
    {
        Q_UNUSED(state)
        Q_UNUSED(error)
    }
    virtual void sessionDidBecomeInactive() {}
    virtual void sessionDidDeactivate() {}
    virtual void reachabilityDidChange(bool reachable) { Q_UNUSED(reachable) }
    virtual void didReceiveApplicationContext(const WatchDictionary &context) { Q_UNUSED(context) }
    // `reply` is empty when the sender asked for none. Not answering tells the sender an error.
    virtual void didReceiveMessage(const WatchDictionary &message, const WatchReply &reply)
    {
        Q_UNUSED(message)
        Q_UNUSED(reply)
    }
    virtual void didReceiveUserInfo(const WatchDictionary &userInfo) { Q_UNUSED(userInfo) }
    // The file exists only while this call runs: copy it to keep it.
    virtual void didReceiveFile(const QString &file, const WatchDictionary &metadata)
    {
        Q_UNUSED(file)
        Q_UNUSED(metadata)
    }
    // What arrives goes through these two first. They hand the item to the callbacks above and
    // count it as taken when those return. A program that applies arrivals elsewhere (on its main
    // thread) overrides them and calls `taken` once it has applied the item; the file exists only
    // while this call runs, as above.
    virtual void receiveUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken)
    {
        didReceiveUserInfo(userInfo);
        taken();
    }
    virtual void receiveFile(const QString &file, const WatchDictionary &metadata, const WatchDelivery &taken)
    {
        didReceiveFile(file, metadata);
        taken();
    }
    // `error` is empty when the other side has the file.
    virtual void didFinishFileTransfer(const WatchFileTransfer &transfer, const QString &error)
    {
        Q_UNUSED(transfer)
        Q_UNUSED(error)
    }
};

// One end of the connection. Every method may be called from any thread.
class WatchSession
{
public:
    using ReplyHandler = std::function<void(const WatchDictionary &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    virtual ~WatchSession() = default;

    virtual bool isSupported() const = 0;
    virtual WatchActivationState activationState() const = 0;
    // Set before activating; the delegate must outlive the session or be replaced by null first.
    // Replacing it waits for a callback that runs on the old one; without a delegate nothing that
    // arrives is taken (the other side keeps it).
    virtual void setDelegate(WatchSessionDelegate *delegate) = 0;
    // Completion arrives through the delegate.
    virtual void activate() = 0;
    // The other program is connected now.
    virtual bool isReachable() const = 0;

    // The latest context this side sent, and the latest one it received (kept across restarts).
    virtual WatchDictionary applicationContext() const = 0;
    virtual WatchDictionary receivedApplicationContext() const = 0;
    // Replaces the context that the other side gets when it can; only the latest is delivered.
    // The error text when it was refused.
    virtual std::optional<QString> updateApplicationContext(const WatchDictionary &context) = 0;

    // An immediate message to a reachable peer. `onReply` null: the peer is asked for no reply.
    // Handlers run on the session's thread.
    virtual void sendMessage(const WatchDictionary &message, ReplyHandler onReply, ErrorHandler onError) = 0;
    // Queued in order and delivered once, also across restarts of either side. The error text
    // when it could not be queued (what was queued before stays).
    virtual std::optional<QString> transferUserInfo(const WatchDictionary &userInfo) = 0;
    // Queues the file and sends it when it can; nothing when the file is unreadable or too large.
    // The file is copied into the queue off the calling thread: it is outstanding at once, and
    // should the copy fail, the transfer finishes with an error.
    virtual std::optional<WatchFileTransfer> transferFile(const QString &file, const WatchDictionary &metadata) = 0;
    virtual std::vector<WatchFileTransfer> outstandingFileTransfers() const = 0;
    virtual void cancelFileTransfer(const QString &id) = 0;
    // Ends the connection for good: once this returns, no callback runs and nothing more is taken
    // from the other side. A program calls it before its delegate goes.
    virtual void stop() = 0;
};

} // namespace brevaro
