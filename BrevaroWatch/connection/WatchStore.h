#pragma once

#include "model/WallClock.h"
#include "platform/watch/WatchSession.h"
#include "stories/WatchAdventureStore.h"
#include "watchlink/WatchRecords.h"

#include <QObject>
#include <QSettings>

namespace brevaro {

// The watch program's end of the watch connection and the keeper of the status snapshot: restores
// the cached snapshot, activates the connection, asks the phone for fresh data, accepts what the
// phone sends and hands everything about stories to its story store. Lives on the main thread;
// the connection's callbacks only start work there.
class WatchStore final : public QObject, public WatchSessionDelegate
{
    Q_OBJECT

public:
    static constexpr auto cacheKey = "brevaro.watch.snapshot";
    static constexpr std::chrono::seconds usableFor{86'400};

    // `session` null: watch sessions are not supported. Nothing is owned but the story store.
    WatchStore(WatchSession *session, QSettings &settings, WatchAdventureStore::Platform storyPlatform,
               QString storyDirectory, WallClock clock = {}, QObject *parent = nullptr);
    ~WatchStore() override;

    WatchAdventureStore &adventures() { return m_adventures; }
    const BrevaroWatchSnapshot &snapshot() const { return m_snapshot; }
    const QString &connectionText() const { return m_connectionText; }
    bool isRefreshing() const { return m_isRefreshing; }

    void activate();
    void requestRefresh();
    void apply(const WatchDictionary &dictionary);
    bool isUsable(const BrevaroWatchSnapshot &snapshot) const;

    // ---- WatchSessionDelegate (session thread) -----------------------------------------------------
    void activationDidComplete(WatchActivationState state, const QString &error) override;
    void didReceiveApplicationContext(const WatchDictionary &context) override;
    void didReceiveMessage(const WatchDictionary &message, const WatchReply &reply) override;
    // Both count as taken once the main thread has applied them: an end before that gets them
    // again at the next start.
    void receiveUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken) override;
    void receiveFile(const QString &file, const WatchDictionary &metadata, const WatchDelivery &taken) override;

Q_SIGNALS:
    void changed();

private:
    void activationCompleted(WatchActivationState state);
    void setConnectionText(const QString &text);
    // Runs `work` on the main thread while this store exists.
    void onMainThread(std::function<void(WatchStore &)> work);

    WatchSession *m_session;
    QSettings &m_settings;
    WallClock m_clock;
    WatchAdventureStore m_adventures;
    BrevaroWatchSnapshot m_snapshot = BrevaroWatchSnapshot::empty();
    QString m_connectionText;
    bool m_isRefreshing = false;
};

} // namespace brevaro
