#pragma once

#include "platform/watch/WatchSession.h"
#include "platform/watch/WatchSpool.h"
#include "platform/watch/WatchTransport.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace brevaro {

// The watch connection on this computer: the queues of WatchSpool carried over a WatchTransport,
// run on a thread of its own (the "session" thread) where every delegate callback arrives.
//
// On the wire each frame is one CBOR map: a context, a user-info item or a file announcement
// carries its origin and sequence and is acknowledged (naming both) once the receiver has taken
// it; messages carry an id that the reply names; files follow their announcement in chunks.
//
// An arrived user-info item or file that the program does not take within its callback (it
// applies it on its main thread) waits in the spool until the program calls the delivery's
// `taken`: one that ends first gets it again at its next start.
class WatchLinkSession final : public WatchSession
{
public:
    using TransportFactory = std::function<std::unique_ptr<WatchTransport>()>;
    static constexpr std::chrono::seconds messageTimeout{30};
    static constexpr qsizetype fileChunkBytes = 512 * 1024;
    // The largest file either end sends or takes; an announcement beyond it ends the connection.
    static constexpr qint64 maxFileBytes = qint64(256) * 1024 * 1024;

    // The phone's or the watch's end over the local socket, spooling into `spoolFolder`.
    enum class End { phone, watch };
    static std::unique_ptr<WatchLinkSession> local(End end, QString spoolFolder,
                                                   QString serverName = LocalSocketTransport::defaultServerName());
    // The spool folder of an end below this user's data folder.
    static QString defaultSpoolFolder(End end);

    // `spoolFolder` empty keeps everything in memory. The factory runs on the session thread.
    WatchLinkSession(QString spoolFolder, TransportFactory transport);
    ~WatchLinkSession() override;

    // ---- scripting for tests ----------------------------------------------------------------------
    // The state and error that the next activation reports.
    void scriptActivation(WatchActivationState state, QString error = {});
    // Refuse context updates / fail messages with this text (nothing: behave normally).
    void scriptContextFailure(std::optional<QString> error);
    void scriptMessageFailure(std::optional<QString> error);
    // The system ends the session: inactive, then deactivated.
    void scriptDeactivation();

    // ---- WatchSession -------------------------------------------------------------------------------
    bool isSupported() const override { return true; }
    WatchActivationState activationState() const override;
    void setDelegate(WatchSessionDelegate *delegate) override;
    void activate() override;
    bool isReachable() const override;
    WatchDictionary applicationContext() const override;
    WatchDictionary receivedApplicationContext() const override;
    std::optional<QString> updateApplicationContext(const WatchDictionary &context) override;
    void sendMessage(const WatchDictionary &message, ReplyHandler onReply, ErrorHandler onError) override;
    std::optional<QString> transferUserInfo(const WatchDictionary &userInfo) override;
    std::optional<WatchFileTransfer> transferFile(const QString &file, const WatchDictionary &metadata) override;
    std::vector<WatchFileTransfer> outstandingFileTransfers() const override;
    void cancelFileTransfer(const QString &id) override;
    // Ends the connection (the socket with it) and the session's thread.
    void stop() override;

private:
    class Engine;
    friend class Engine;

    bool ensureOpen();
    // The delivery of the arrival `number`, which settles it through this session while it exists.
    WatchDelivery deliveryOf(qint64 number);
    void settle(qint64 number, bool taken);
    // On the copying thread.
    void copyIntoQueue(const WatchFileTransfer &transfer, const QString &source);
    WatchSessionDelegate *delegate() const;
    // Runs `work` on the session thread, unless the session has stopped.
    void post(std::function<void(Engine &)> work);

    // Held while a delegate callback runs, so that replacing the delegate waits for it; taken
    // before m_mutex.
    QRecursiveMutex m_callbackFence;
    mutable QMutex m_mutex;
    WatchSpool m_spool;
    bool m_opened = false;
    bool m_openFailed = false;
    WatchSessionDelegate *m_delegate = nullptr;
    WatchActivationState m_state = WatchActivationState::notActivated;
    bool m_reachable = false;
    WatchActivationState m_scriptedState = WatchActivationState::activated;
    QString m_scriptedError;
    std::optional<QString> m_contextFailure;
    std::optional<QString> m_messageFailure;
    QThread m_thread;
    Engine *m_engine = nullptr;
    // Arrivals handed to the delegate: kept in the spool (or still in the callback), taken (seen
    // by the engine when the callback returns), and whether the program holds them now.
    struct HandOver
    {
        bool kept = false;
        bool taken = false;
        bool inHand = true;
    };
    std::map<qint64, HandOver> m_handOvers;
    // What deliveries reach this session through; cleared when it goes.
    struct Anchor
    {
        QMutex mutex;
        WatchLinkSession *session = nullptr;
    };
    std::shared_ptr<Anchor> m_anchor;
    // Copies files into the queue, one after the other, off the caller's thread.
    QThreadPool m_copies;
};

} // namespace brevaro
