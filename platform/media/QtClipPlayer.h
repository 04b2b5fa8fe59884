/*
 * Declares a clip player whose sink reads a QBuffer over the clip's bytes. hasClip is simply
 * whether a sink exists.
 */
#pragma once

#include "platform/audio/ClipPlayer.h"

#include <QBuffer>

#include <memory>

class QAudioSink;

namespace brevaro {

// Qt Multimedia's QAudioSink fed from memory.
class QtClipPlayer final : public ClipPlayer
{
    Q_OBJECT

public:
    explicit QtClipPlayer(QObject *parent = nullptr);
    ~QtClipPlayer() override;

    bool play(const QByteArray &pcm, int sampleRate, int channels, int bitsPerSample) override;
    bool restart() override;
    void stop() override;
    void clear() override;
    bool hasClip() const override { return m_sink != nullptr; }
    bool isPlaying() const override;

private:
    bool startSink();

    // Replaced and dropped together with m_pcm and m_buffer, which hold the bytes the sink reads.
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_pcm;
    QBuffer m_buffer;
};

} // namespace brevaro
