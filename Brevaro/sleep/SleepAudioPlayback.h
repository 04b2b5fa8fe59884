#pragma once

#include "model/SleepWorkoutRecords.h"
#include "store/PublishedField.h"
#include "async/Clock.h"
#include "async/TaskHandle.h"
#include "model/ProfileRecords.h"
#include "platform/audio/ClipPlayer.h"
#include "sleep/SleepAudioMonitor.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

class TorvaneStore;

// The user's recorded clips: loads and publishes the events, plays one clip, plays all clips one
// after the other, and replays shared clips for the administration's review.
class SleepAudioPlayback : public QObject
{
    Q_OBJECT

    // Which clip is downloading; the playlist's flag; the user's recorded events.
    BREVARO_PUBLISHED(std::optional<QString>, sleepAudioPlaybackLoadingID, setSleepAudioPlaybackLoadingID)
    BREVARO_PUBLISHED_VALUE(bool, sleepAudioPlaylistPlaying, setSleepAudioPlaylistPlaying)
    BREVARO_PUBLISHED(std::vector<SleepAudioEvent>, sleepAudioEvents, setSleepAudioEvents)

public:
    static constexpr std::chrono::milliseconds playlistPoll{150};

    SleepAudioPlayback(TorvaneStore &store, SleepAudioMonitor &monitor, ClipPlayer &player, Clock &clock,
                       QObject *parent = nullptr);

    QCoro::Task<void> loadSleepAudioEvents();
    // Ends a running playlist, then downloads and plays one clip (unless another one is downloading).
    QCoro::Task<void> playSleepAudioClip(QString eventID);
    // Checks the bytes and starts them; throws on an invalid clip or a player that cannot start.
    void playSleepAudioData(const QByteArray &bytes, const QString &eventID);
    void toggleSleepAudioPlaylist();
    QCoro::Task<void> playAdminSleepAudioClip(QString eventID);
    // Stops the player and forgets its clip (a clip the administration just classified).
    void dropPlayerClip();
    // Sign-out: stops the sound, ends the playlist and forgets the player's clip and the events.
    void reset();

    const std::optional<QString> &playerEventID() const { return m_playerEventID; }
    bool isPlaylistRunning() const { return m_playlist.isRunning(); }

private:
    QCoro::Task<void> runSleepAudioPlaylist(std::vector<SleepAudioEvent> events, quint64 run, std::stop_token stop);
    void cancelPlaylist();
    // Marks the clip as loading, downloads (the user's own, or a shared one) and plays it.
    QCoro::Task<void> downloadAndPlay(QString eventID, bool shared);

    TorvaneStore &m_store;
    SleepAudioMonitor &m_monitor;
    ClipPlayer &m_player;
    Clock &m_clock;
    std::optional<QString> m_playerEventID;
    TaskHandle m_playlist;
    // Each playlist run's number; a run that ends late touches nothing of a newer one.
    quint64 m_playlistRun = 0;
};

} // namespace brevaro
