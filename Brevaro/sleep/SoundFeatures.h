#pragma once

#include <QString>

#include <span>

namespace brevaro {

// The four measurements of one finished sound event.
struct SoundEventFeatures {
    double duration = 0;
    double averageDb = -120;
    double peakDb = -120;
    double zeroCrossingRate = 0;
};

// What the on-device rule set names an event, with its confidence in 0…1.
struct SoundLabel {
    QString label;
    double confidence = 0;
};

// Root-mean-square level in dB (32-bit arithmetic), never below -120 dB.
float soundLevelDb(std::span<const float> samples);

// Features of n >= 1 samples at `sampleRate` Hz.
SoundEventFeatures soundEventFeatures(std::span<const float> samples, double sampleRate);

// The fixed fuzzy rule set: snoring, cough, speech, breathing, else unknown.
SoundLabel classifySleepSound(double duration, double averageDb, double peakDb, double zeroCrossingRate);

} // namespace brevaro
