/*
 * Gives a QMediaPlayer its own audio output and forwards the player's state, position and duration
 * signals as the MediaPlayback signals. unload pauses and clears the source.
 */
#include "platform/media/QtMediaPlayback.h"

namespace brevaro {

QtMediaPlayback::QtMediaPlayback(const QUrl &source, QObject *parent) : MediaPlayback(parent)
{
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayback::playingChanged);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &MediaPlayback::positionChanged);
    connect(&m_player, &QMediaPlayer::durationChanged, this, &MediaPlayback::durationChanged);
    m_player.setSource(source);
}

void QtMediaPlayback::unload()
{
    m_player.pause();
    m_player.setSource(QUrl());
}

} // namespace brevaro
