/*
 * Stands in for a microphone. A test pushes blocks through feed(), or a loop buffer is played in
 * blockFrames chunks on a timer paced to the sample rate. start() succeeds only with a usable
 * format and no forced failure, and stop() halts the timer and drops the handler. Two helpers make
 * loop sound: a seeded generated one and channel 0 of a 16-bit WAV file.
 */
#include "platform/audio/SyntheticAudioInput.h"

#include "platform/audio/WavePcm.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <random>

namespace brevaro {

SyntheticAudioInput::SyntheticAudioInput(std::optional<Format> format, QObject *parent)
    : AudioInput(parent)
    , m_format(std::move(format))
{
    connect(&m_loopTimer, &QTimer::timeout, this, &SyntheticAudioInput::feedLoopBlock);
}

bool SyntheticAudioInput::start(BlockHandler handler)
{
    ++m_startCount;
    if (!m_format || m_format->sampleRate <= 0 || m_format->channelCount <= 0 || m_openFails)
        return false;
    m_handler = std::move(handler);
    m_running = true;
    // Example: 4096 frames at 48000 Hz give 1000 * 4096 / 48000 ≈ 85.3, truncated to 85 ms.
    if (!m_loop.empty())
        m_loopTimer.start(static_cast<int>(1000.0 * blockFrames / m_format->sampleRate));
    return true;
}

void SyntheticAudioInput::stop()
{
    m_loopTimer.stop();
    m_running = false;
    m_handler = nullptr;
}

void SyntheticAudioInput::feed(std::span<const float> block)
{
    if (m_running && m_handler)
        m_handler(block);
}

void SyntheticAudioInput::setLoop(std::vector<float> sound)
{
    m_loop = std::move(sound);
    m_loopPosition = 0;
}

void SyntheticAudioInput::feedLoopBlock()
{
    if (m_loop.empty())
        return;
    std::vector<float> block(blockFrames);
    for (float &x : block) {
        x = m_loop[m_loopPosition];
        // The position wraps, so a loop shorter than a block repeats within it.
        m_loopPosition = (m_loopPosition + 1) % m_loop.size();
    }
    feed(block);
}

std::vector<float> SyntheticAudioInput::generatedBreathing(double sampleRate)
{
    // 20 s: quiet room noise with a 1.5 s low rumble every 5 s.
    const auto count = static_cast<std::size_t>(sampleRate * 20);
    std::vector<float> sound(count);
    // The fixed seed gives the same sound on every run.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.0008f);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double phase = std::fmod(t, 5.0);
        // Half a sine over 1.5 s shapes a 90 Hz tone at the start of every 5 s period.
        const double swell = phase < 1.5 ? std::sin(M_PI * phase / 1.5) : 0.0;
        sound[i] = noise(random) + static_cast<float>(0.05 * swell * std::sin(2 * M_PI * 90 * t));
    }
    return sound;
}

std::vector<float> SyntheticAudioInput::readWaveFile(const QString &path, double *sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return {};
    const std::optional<WavePcm> wave = parseWavePcm(file.readAll());
    if (!wave || wave->bitsPerSample != 16)
        return {};
    *sampleRate = wave->sampleRate;
    const auto *data = reinterpret_cast<const uchar *>(wave->samples.constData());
    // Each frame is two bytes times the channel count. Only the frame's first sample (channel 0)
    // is read, and it is scaled by 1/32768 into [-1, 1).
    const qsizetype frames = wave->samples.size() / (2 * wave->channels);
    std::vector<float> sound(static_cast<std::size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        sound[static_cast<std::size_t>(i)] = qFromLittleEndian<qint16>(data + i * 2 * wave->channels) / 32768.0f;
    return sound;
}

} // namespace brevaro
