/*
 * Supplies narration's system parts: an audio session whose steps succeed unless a test sets a
 * failure, now-playing info kept in memory, and one Qt Multimedia player per file that reports its
 * position on a one-second timer.
 */
#include "narration/NarrationPlatform.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace brevaro {

bool AudioSessionStandIn::configureForSpokenAudio()
{
    return !configureFailure;
}

void AudioSessionStandIn::activate(QObject *context, std::function<void(bool ok, QString error)> done)
{
    // Copied before scheduling, so a later change of activationFailure does not affect this call;
    // if `context` is destroyed first, `done` never runs.
    const std::optional<QString> failure = activationFailure;
    QTimer::singleShot(0, context, [done = std::move(done), failure] {
        done(!failure, failure.value_or(QString()));
    });
}

void NowPlayingCenter::setInfo(const QVariantMap &info)
{
    // Equal info emits nothing.
    if (info == m_info)
        return;
    m_info = info;
    Q_EMIT infoChanged();
}

namespace {

class QtNarrationPlayer final : public NarrationPlayer
{
public:
    explicit QtNarrationPlayer(const QString &file)
    {
        m_player.setAudioOutput(&m_output);
        m_player.setSource(QUrl::fromLocalFile(file));
        m_ticks.setInterval(1000);
        connect(&m_ticks, &QTimer::timeout, this, [this] { Q_EMIT ticked(currentTime()); });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // At the end the timer stops, and one last tick reports the final position before
            // ended.
            if (status == QMediaPlayer::EndOfMedia) {
                m_ticks.stop();
                Q_EMIT ticked(currentTime());
                Q_EMIT ended();
            }
        });
    }

    void play() override
    {
        m_player.play();
        m_ticks.start();
    }
    void pause() override
    {
        m_player.pause();
        m_ticks.stop();
    }
    void seek(double seconds) override
    {
        // Rounded to milliseconds, so 12.3456 s becomes 12346 ms; the tick reports the requested
        // seconds, not the player's position.
        m_player.setPosition(qint64(std::llround(seconds * 1000)));
        Q_EMIT ticked(seconds);
    }
    double currentTime() const override { return double(m_player.position()) / 1000.0; }
    double itemDuration() const override
    {
        const qint64 ms = m_player.duration();
        // Qt reports 0 while the length is unknown, which becomes NaN here.
        return ms > 0 ? double(ms) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
    }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
    QTimer m_ticks;
};

} // namespace

NarrationPlayerFactory qtNarrationPlayers()
{
    return [](const QString &file) -> std::unique_ptr<NarrationPlayer> {
        return std::make_unique<QtNarrationPlayer>(file);
    };
}

} // namespace brevaro
