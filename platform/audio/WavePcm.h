#pragma once

#include <QByteArray>

#include <optional>

namespace brevaro {

// At least 44 bytes with "RIFF" at offset 0 and "WAVE" at offset 8.
bool hasRiffWaveTags(const QByteArray &bytes);

// A PCM WAV file taken apart, every chunk size checked against the bytes.
struct WavePcm {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    // Whole frames only.
    QByteArray samples;
};
std::optional<WavePcm> parseWavePcm(const QByteArray &bytes);

} // namespace brevaro
