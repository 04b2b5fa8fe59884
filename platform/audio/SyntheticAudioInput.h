#pragma once

#include "platform/audio/AudioInput.h"

#include <QTimer>

#include <optional>
#include <vector>

namespace brevaro {

// An input without hardware: the test feeds blocks by hand, or a looping sound (a WAV file's
// channel 0 or generated quiet breathing) is played in blocks at its real pace.
class SyntheticAudioInput final : public AudioInput
{
    Q_OBJECT

public:
    // No format means "no microphone".
    explicit SyntheticAudioInput(std::optional<Format> format, QObject *parent = nullptr);

    std::optional<Format> inputFormat() const override { return m_format; }
    bool start(BlockHandler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    void setFormat(std::optional<Format> format) { m_format = std::move(format); }
    // The next start fails as if the device could not be opened.
    void setOpenFails(bool fails) { m_openFails = fails; }
    // Hands one block (channel 0) to the handler, on the calling thread; ignored when stopped.
    void feed(std::span<const float> block);
    int startCount() const { return m_startCount; }

    // Loops `sound` in blocks of blockFrames on a timer while running (for runs without a microphone).
    void setLoop(std::vector<float> sound);
    // A generated night: quiet noise with a breath-like swell every few seconds.
    static std::vector<float> generatedBreathing(double sampleRate);
    // Channel 0 of a 16-bit PCM WAV file as floats; empty when unreadable.
    static std::vector<float> readWaveFile(const QString &path, double *sampleRate);

private:
    void feedLoopBlock();

    std::optional<Format> m_format;
    BlockHandler m_handler;
    bool m_running = false;
    bool m_openFails = false;
    int m_startCount = 0;
    std::vector<float> m_loop;
    std::size_t m_loopPosition = 0;
    QTimer m_loopTimer;
};

} // namespace brevaro
