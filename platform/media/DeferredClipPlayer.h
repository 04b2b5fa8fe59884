#pragma once

#include "platform/audio/ClipPlayer.h"

#include <memory>

namespace brevaro {

// The default output for clips, made through the media backend when the first clip plays (the
// backend is loaded then).
class DeferredClipPlayer final : public ClipPlayer
{
    Q_OBJECT

public:
    explicit DeferredClipPlayer(QObject *parent = nullptr);
    ~DeferredClipPlayer() override;

    bool play(const QByteArray &pcm, int sampleRate, int channels, int bitsPerSample) override;
    bool restart() override;
    void stop() override;
    void clear() override;
    bool hasClip() const override;
    bool isPlaying() const override;

private:
    ClipPlayer *player();

    std::unique_ptr<ClipPlayer> m_player;
    bool m_asked = false;
};

} // namespace brevaro
