/*
 * Wraps the media backend's clip player, created only by the first play(). Until then restart,
 * stop, clear, hasClip and isPlaying do nothing or report false. m_asked limits creation to one
 * attempt.
 */
#include "platform/media/DeferredClipPlayer.h"

#include "platform/media/MediaBackend.h"

namespace brevaro {

DeferredClipPlayer::DeferredClipPlayer(QObject *parent) : ClipPlayer(parent) {}

DeferredClipPlayer::~DeferredClipPlayer() = default;

ClipPlayer *DeferredClipPlayer::player()
{
    if (!m_asked) {
        m_asked = true;
        if (MediaBackend *backend = mediaBackend())
            m_player = backend->makeClipPlayer();
        if (m_player)
            connect(m_player.get(), &ClipPlayer::playingChanged, this, &ClipPlayer::playingChanged);
    }
    return m_player.get();
}

bool DeferredClipPlayer::play(const QByteArray &pcm, int sampleRate, int channels, int bitsPerSample)
{
    ClipPlayer *output = player();
    return output && output->play(pcm, sampleRate, channels, bitsPerSample);
}

bool DeferredClipPlayer::restart()
{
    return m_player && m_player->restart();
}

void DeferredClipPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

void DeferredClipPlayer::clear()
{
    if (m_player)
        m_player->clear();
}

bool DeferredClipPlayer::hasClip() const
{
    return m_player && m_player->hasClip();
}

bool DeferredClipPlayer::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

} // namespace brevaro
