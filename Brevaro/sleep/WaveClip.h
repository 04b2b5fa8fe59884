#pragma once

#include <QByteArray>

#include <span>

namespace brevaro {

// A sleep-sound clip: RIFF/WAVE, 16-bit PCM mono, 44-byte header. Rates above 16 kHz are reduced
// to 16 kHz by averaging; lower rates stay, written as at least 8 kHz in the header.
QByteArray makeWAVClip(std::span<const float> samples, int sampleRate);

// The check a stored clip passes before it is played: 44 bytes at least, "RIFF" and "WAVE" tags.
bool hasWaveTags(const QByteArray &bytes);

} // namespace brevaro
