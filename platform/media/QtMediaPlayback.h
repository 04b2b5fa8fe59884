#pragma once

#include "platform/media/MediaPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace brevaro {

// Qt Multimedia's player on the default output.
class QtMediaPlayback final : public MediaPlayback
{
    Q_OBJECT

public:
    explicit QtMediaPlayback(const QUrl &source, QObject *parent = nullptr);

    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void unload() override;
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    QUrl source() const override { return m_player.source(); }
    void setVideoOutput(QObject *output) override { m_player.setVideoOutput(output); }

private:
    // Declared first: the player lets go of it when it ends.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

} // namespace brevaro
