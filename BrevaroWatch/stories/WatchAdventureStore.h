#pragma once

#include "model/WallClock.h"
#include "narration/NarrationPlatform.h"
#include "platform/watch/WatchSession.h"
#include "watchlink/WatchRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace brevaro {

// The watch's story state: the journeys of the last accepted story envelope, the media files by
// id, the queue of story actions that the phone has not confirmed, one message line and the
// narration player. Keeps the envelope and the queue in its folder, so both survive a restart,
// and throws everything away when the account changes or the story data turns 24 hours old.
// Lives on the main thread; `changed` tells the screens to redraw.
class WatchAdventureStore : public QObject
{
    Q_OBJECT

public:
    struct Platform
    {
        WatchSession *session = nullptr;
        AudioSessionStandIn *audio = nullptr;
        NarrationPlayerFactory players;
        NowPlayingCenter *nowPlaying = nullptr;
    };

    static constexpr std::chrono::seconds freshness{86'400};
    static constexpr std::size_t maxPending = 8;
    static constexpr qint64 maxMediaBytes = 104'857'600;
    static constexpr qint64 folderBudgetBytes = 209'715'200;

    // The folder "StoryAdventures" in the user's caches folder.
    static QString defaultDirectory();
    // 1 to 80 ASCII letters, digits, "_" or "-".
    static bool isMediaID(const QString &id);

    WatchAdventureStore(Platform platform, QString directory, WallClock clock = {}, QObject *parent = nullptr);
    ~WatchAdventureStore() override;

    // ---- state ----------------------------------------------------------------------------------
    const std::vector<StoryWatchEntry> &journeys() const { return m_journeys; }
    const QString &accountID() const { return m_accountID; }
    const QString &message() const { return m_message; }
    const std::map<QString, QString> &files() const { return m_files; }
    const std::map<QString, StoryWatchAction> &pending() const { return m_pending; }
    bool playing() const { return m_playing; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    const QString &playingID() const { return m_playingID; }
    Timestamp updatedAt() const { return m_updatedAt; }
    const QString &directory() const { return m_directory; }
    bool isFresh() const;

    // ---- story data and the action queue --------------------------------------------------------
    void load(const QString &accountID);
    void reset();
    void apply(const QByteArray &storyData, const QString &accountID);
    void send(const StoryWatchAction &action);
    void choose(const StoryWatchEntry &journey, const StoryEdge &edge);
    void handleReply(const WatchDictionary &reply);
    void sendFailed();
    void resendPending();

    // ---- media intake ---------------------------------------------------------------------------
    // Takes over the temporary file: moves it into the folder or deletes it.
    void storeMedia(const QString &file, const WatchDictionary &metadata);

    // ---- narration ------------------------------------------------------------------------------
    void playNarration(const QString &id, const QString &title);
    void pausePlayback();
    void seek(double seconds);
    void stopPlayback();
    void updateNowPlaying();
    void remotePlay();
    void tick(double time);
    // 1: an interruption began.
    void handleInterruption(unsigned type);
    // 2: the old output device went away.
    void handleRouteChange(unsigned reason);

Q_SIGNALS:
    void changed();

private:
    QString path(const QString &name) const;
    void setMessage(const QString &message);
    void writePending();
    void startPlayer(const QString &id, const QString &file, const QString &title, bool ok, const QString &error);

    Platform m_platform;
    QString m_directory;
    WallClock m_clock;
    std::vector<StoryWatchEntry> m_journeys;
    QString m_accountID;
    QString m_message;
    std::map<QString, QString> m_files;
    std::map<QString, StoryWatchAction> m_pending;
    bool m_playing = false;
    double m_position = 0;
    double m_duration = 0;
    QString m_playingID;
    std::unique_ptr<NarrationPlayer> m_player;
    Timestamp m_updatedAt;
};

} // namespace brevaro
