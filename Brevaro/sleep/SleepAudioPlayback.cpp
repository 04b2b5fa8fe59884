/*
 * Downloads the user's sleep-audio clips from the server and hands them to the clip player. Single
 * plays and the administration's replay go through downloadAndPlay, which marks the clip as
 * loading while it downloads; while any clip is marked, a new single or admin play is refused. The
 * playlist runs as a cancellable task that downloads and plays every clip with audio in recording
 * order, polling the player until each clip ends. Each playlist run gets a number so a cancelled
 * run that finishes late leaves a newer run's state alone. Failures are reported through the
 * store.
 */
#include "sleep/SleepAudioPlayback.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "platform/audio/WavePcm.h"
#include "sleep/SleepAudioErrors.h"
#include "store/TorvaneStore.h"

#include <QPointer>

#include <algorithm>

namespace brevaro {

SleepAudioPlayback::SleepAudioPlayback(TorvaneStore &store, SleepAudioMonitor &monitor, ClipPlayer &player,
                                       Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_monitor(monitor)
    , m_player(player)
    , m_clock(clock)
{
}

QCoro::Task<void> SleepAudioPlayback::loadSleepAudioEvents()
{
    // This object and the store may be destroyed while the request runs; the guards are checked
    // after the await.
    QPointer<TorvaneStore> store(&m_store);
    QPointer<SleepAudioPlayback> self(this);
    try {
        const APIClient client = m_store.apiClient();
        std::vector<SleepAudioEvent> events =
            co_await client.fetchArray<SleepAudioEvent>(QStringLiteral("api/v1/sleep-audio/events"));
        if (store && self)
            self->setSleepAudioEvents(std::move(events));
    } catch (...) {
        // On failure the event list stays as it was and the error is reported only if the store
        // still exists.
        if (store)
            store->handleError(std::current_exception());
    }
}

void SleepAudioPlayback::cancelPlaylist()
{
    m_playlist.cancel();
    m_player.stop();
    setSleepAudioPlaylistPlaying(false);
}

QCoro::Task<void> SleepAudioPlayback::playSleepAudioClip(QString eventID)
{
    // A running playlist is ended first; if a clip is still marked as loading afterwards, the call
    // returns without playing.
    cancelPlaylist();
    if (sleepAudioPlaybackLoadingID())
        co_return;
    co_await downloadAndPlay(eventID, false);
}

QCoro::Task<void> SleepAudioPlayback::downloadAndPlay(QString eventID, bool shared)
{
    // Cleared again at the end whatever the outcome, so the UI shows the spinner only for this
    // download.
    setSleepAudioPlaybackLoadingID(eventID);
    QPointer<SleepAudioPlayback> self(this);
    QPointer<TorvaneStore> store(&m_store);
    std::exception_ptr failure;
    QByteArray bytes;
    // The exception is kept rather than handled here so download and playback failures share the
    // one report below, after the liveness check.
    try {
        const APIClient client = m_store.apiClient();
        QCoro::Task<QByteArray> download =
            shared ? client.downloadAdminSleepAudio(eventID) : client.downloadSleepAudio(eventID);
        bytes = co_await std::move(download);
    } catch (...) {
        failure = std::current_exception();
    }
    // If this object or the store is gone, nothing is touched, not even the loading marker.
    if (!self || !store)
        co_return;
    if (!failure) {
        try {
            playSleepAudioData(bytes, eventID);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        m_store.handleError(failure);
    setSleepAudioPlaybackLoadingID(std::nullopt);
}

void SleepAudioPlayback::playSleepAudioData(const QByteArray &bytes, const QString &eventID)
{
    // Non-wave bytes give invalidWave, kept apart from cannotStart for a wave the parser or player
    // refuses.
    if (!hasRiffWaveTags(bytes))
        throw SleepAudioError(SleepAudioError::Kind::invalidWave);
    // Our own checked reading of the chunks; a clip the parser refuses cannot be started.
    const std::optional<WavePcm> pcm = parseWavePcm(bytes);
    if (!pcm || !m_player.play(pcm->samples, pcm->sampleRate, pcm->channels, pcm->bitsPerSample))
        throw SleepAudioError(SleepAudioError::Kind::cannotStart);
    // Set only after a successful start; playAdminSleepAudioClip uses it to replay without
    // downloading again.
    m_playerEventID = eventID;
}

void SleepAudioPlayback::toggleSleepAudioPlaylist()
{
    if (sleepAudioPlaylistPlaying()) {
        cancelPlaylist();
        return;
    }
    std::vector<SleepAudioEvent> events;
    for (const SleepAudioEvent &event : sleepAudioEvents()) {
        // Only events with audio; if none have any, nothing starts and the flag stays false.
        if (event.hasAudio)
            events.push_back(event);
    }
    if (events.empty())
        return;
    // Stable sort by recording time, so events with equal times keep their order from the server.
    std::stable_sort(events.begin(), events.end(),
                     [](const SleepAudioEvent &a, const SleepAudioEvent &b) { return a.recordedAt < b.recordedAt; });
    setSleepAudioPlaylistPlaying(true);
    // The number is raised before the task starts; the run compares it at its end to learn whether
    // a newer run took over.
    const quint64 run = ++m_playlistRun;
    QPointer<SleepAudioPlayback> self(this);
    // The task holds a weak pointer; if this object is gone when the body runs, it returns a
    // finished task.
    m_playlist.start([self, run, events = std::move(events)](std::stop_token stop) -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->runSleepAudioPlaylist(events, run, std::move(stop));
    });
}

QCoro::Task<void> SleepAudioPlayback::runSleepAudioPlaylist(std::vector<SleepAudioEvent> events, quint64 run,
                                                            std::stop_token stop)
{
    QPointer<SleepAudioPlayback> self(this);
    std::optional<QString> loading;
    try {
        for (const SleepAudioEvent &event : events) {
            // Stop is checked before each clip, and the client's stop token also ends a download
            // in flight.
            if (stop.stop_requested())
                break;
            loading = event.id;
            setSleepAudioPlaybackLoadingID(event.id);
            APIClient client = m_store.apiClient();
            client.stopToken = stop;
            const QByteArray bytes = co_await client.downloadSleepAudio(event.id);
            if (!self)
                co_return;
            setSleepAudioPlaybackLoadingID(std::nullopt);
            // The local marker is reset too, so the cleanup at the end does not clear an ID this
            // run no longer set.
            loading.reset();
            playSleepAudioData(bytes, event.id);
            // Waits for the clip to end by polling every 150 ms, passing the stop token to the
            // sleep.
            while (m_player.hasClip() && m_player.isPlaying()) {
                co_await m_clock.sleepFor(playlistPoll, stop);
                if (!self)
                    co_return;
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self)
            co_return;
        // Cancellation, and any error after a stop request, stays silent; other failures
        // (download, invalid wave, player refusing) end the whole playlist and are reported.
        if (!isCancellation(error) && !stop.stop_requested())
            m_store.handleError(error);
    }
    // Only what still belongs to this run: a newer run may have set the marker and the flag.
    if (run != m_playlistRun)
        co_return;
    // Cleared only if the marker still names this run's clip.
    if (loading && sleepAudioPlaybackLoadingID() == loading)
        setSleepAudioPlaybackLoadingID(std::nullopt);
    setSleepAudioPlaylistPlaying(false);
}

QCoro::Task<void> SleepAudioPlayback::playAdminSleepAudioClip(QString eventID)
{
    if (sleepAudioPlaybackLoadingID())
        co_return;
    // The same clip still loaded is restarted without downloading; a failed restart is reported as
    // cannotStart.
    if (m_playerEventID == eventID && m_player.hasClip()) {
        if (!m_player.restart())
            m_store.handleError(std::make_exception_ptr(SleepAudioError(SleepAudioError::Kind::cannotStart)));
        co_return;
    }
    co_await downloadAndPlay(eventID, true);
}

void SleepAudioPlayback::dropPlayerClip()
{
    m_player.stop();
    m_player.clear();
    m_playerEventID.reset();
}

void SleepAudioPlayback::reset()
{
    cancelPlaylist();
    // cancelPlaylist has already stopped the player; clear then drops its clip so nothing of the
    // old user can be replayed.
    m_player.clear();
    m_playerEventID.reset();
    setSleepAudioPlaybackLoadingID(std::nullopt);
    setSleepAudioPlaylistPlaying(false);
    setSleepAudioEvents({});
}

} // namespace brevaro
