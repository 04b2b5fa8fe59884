#pragma once

#include "platform/watch/WatchSession.h"
#include "watchlink/WatchRecords.h"

#include <QByteArray>
#include <QMutex>

#include <functional>
#include <optional>

namespace brevaro {

// The phone's end of the watch connection: keeps the last status snapshot and story envelope and
// sends both as the application context, answers the watch's refresh requests and story actions,
// and sends story media as file transfers. Decides nothing about content.
//
// Delegate callbacks run on the session's thread; the handlers move their work to the main thread
// themselves. push, pushStoryEnvelope, reset and transferStoryMedia are called on the main thread.
// The app object makes the one link of the process (WatchLinkFeature) and keeps it for the run.
class PhoneWatchSync final : public WatchSessionDelegate
{
public:
    using RefreshHandler = std::function<void()>;
    using StoryReply = std::function<void(const WatchDictionary &)>;
    using StoryActionHandler = std::function<void(const StoryWatchAction &, StoryReply)>;

    static constexpr int maxOutstandingTransfers = 5;

    // `session` null: the device has no watch connection (nothing is ever sent). Not owned.
    explicit PhoneWatchSync(WatchSession *session);
    ~PhoneWatchSync() override;

    void setRefreshHandler(RefreshHandler handler);
    void setStoryActionHandler(StoryActionHandler handler);
    // Becomes the session's delegate and activates it, where there is a session.
    void activate();

    // Nothing is sent before the first push or reset: until the app knows its user, the watch keeps
    // what it has (a context without account would make it throw away its story queue and media).
    void push(const BrevaroWatchSnapshot &snapshot);
    void pushStoryEnvelope(const StoryWatchEnvelope &envelope);
    void transferStoryMedia(const QString &id, const QString &accountID, const QString &file);
    void reset();

    // The last snapshot pushed; the empty one before the first push.
    BrevaroWatchSnapshot snapshot() const;
    std::optional<QByteArray> storyData() const;
    WatchSession *session() const { return m_session; }

    // ---- WatchSessionDelegate ----------------------------------------------------------------------
    void activationDidComplete(WatchActivationState state, const QString &error) override;
    void sessionDidDeactivate() override;
    void didReceiveMessage(const WatchDictionary &message, const WatchReply &reply) override;
    // A story action counts as taken once its reply is queued, anything else at once: a program
    // that ends before it answered the action carries it out at its next start.
    void receiveUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken) override;

    // ---- steps ----------------------------------------------------------------------------------
    WatchDictionary applicationContext(const QByteArray &snapshotData) const;
    // Whether it took the dictionary as a story action.
    bool handleStoryAction(const WatchDictionary &dictionary, const StoryReply &reply);
    void handleMessage(const WatchDictionary &message, const WatchReply &reply);
    void handleUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken = {});
    // Whether the reply is queued.
    bool sendStoryReply(const WatchDictionary &reply);

private:
    bool canSend() const;
    void sendContext(const BrevaroWatchSnapshot &snapshot);
    std::optional<BrevaroWatchSnapshot> publishedSnapshot() const;

    WatchSession *m_session;
    mutable QMutex m_handlersLock;
    RefreshHandler m_refreshHandler;
    StoryActionHandler m_storyActionHandler;
    mutable QMutex m_storyLock;
    std::optional<QByteArray> m_storyData;
    mutable QMutex m_snapshotLock;
    // None until the app has published one (or signed out).
    std::optional<BrevaroWatchSnapshot> m_snapshot;
};

} // namespace brevaro
