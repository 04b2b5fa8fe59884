/*
 * Encodes float samples as a mono 16-bit PCM WAV byte array: the helpers write the 44-byte header
 * through one advancing cursor, then each output sample is converted and appended after it. Input
 * above 16 kHz is reduced by averaging consecutive input samples into each output sample.
 */
#include "sleep/WaveClip.h"

#include "platform/audio/WavePcm.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace brevaro {

namespace {

constexpr int clipRate = 16000;
constexpr int lowestHeaderRate = 8000;

void appendU32(char *&out, quint32 value)
{
    qToLittleEndian(value, out);
    out += 4;
}

void appendU16(char *&out, quint16 value)
{
    qToLittleEndian(value, out);
    out += 2;
}

void appendTag(char *&out, const char (&tag)[5])
{
    std::memcpy(out, tag, 4);
    out += 4;
}

// Maps -1…1 to -32767…32767, truncating toward zero; NaN gives 0 and values outside the range
// clamp.
qint16 pcm16(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 1.0f)
        return 32767;
    if (x <= -1.0f)
        return -32767;
    return static_cast<qint16>(x * 32767.0f);
}

} // namespace

QByteArray makeWAVClip(std::span<const float> samples, int sampleRate)
{
    const std::size_t inputCount = samples.size();
    // Empty input never reduces: it yields only the 44-byte header with a zero data size.
    const bool reduce = sampleRate > clipRate && inputCount > 0;
    const double ratio = reduce ? static_cast<double>(sampleRate) / clipRate : 1.0;
    // At 48000 Hz the ratio is 3, so 10 inputs give 3 outputs and sample 9 is not written.
    const std::size_t outputCount =
        reduce ? std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(inputCount) / ratio))
               : inputCount;
    // A rate under 8 kHz keeps its samples unchanged but its header says 8000.
    const int outputRate = reduce || sampleRate > clipRate ? clipRate : std::max(sampleRate, lowestHeaderRate);
    const quint32 dataSize = static_cast<quint32>(outputCount * 2);

    QByteArray clip(static_cast<qsizetype>(dataSize) + 44, Qt::Uninitialized);
    char *out = clip.data();
    appendTag(out, "RIFF");
    appendU32(out, dataSize + 36);
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    appendU32(out, 16);
    appendU16(out, 1);
    appendU16(out, 1);
    appendU32(out, static_cast<quint32>(outputRate));
    appendU32(out, static_cast<quint32>(outputRate) * 2);
    appendU16(out, 2);
    appendU16(out, 16);
    appendTag(out, "data");
    appendU32(out, dataSize);

    for (std::size_t i = 0; i < outputCount; ++i) {
        float value = 0;
        if (reduce) {
            // Output i averages inputs from ratio·i up to ratio·(i+1); clamping start and keeping
            // end above it means every window holds at least one sample, so the division never
            // sees zero.
            const std::size_t start = std::min(static_cast<std::size_t>(ratio * static_cast<double>(i)), inputCount - 1);
            const std::size_t end = std::min(
                std::max(start + 1, static_cast<std::size_t>(ratio * static_cast<double>(i + 1))), inputCount);
            float sum = 0;
            for (std::size_t k = start; k < end; ++k)
                sum += samples[k];
            value = sum / static_cast<float>(end - start);
        } else {
            value = samples[i];
        }
        qToLittleEndian(pcm16(value), out);
        out += 2;
    }
    return clip;
}

bool hasWaveTags(const QByteArray &bytes)
{
    return hasRiffWaveTags(bytes);
}

} // namespace brevaro
