/*
 * Measures a mono float sound clip and labels it as snoring, cough, speech, breathing or unknown.
 * soundEventFeatures works out the duration, the average and peak levels in decibels and the
 * zero-crossing rate. classifySleepSound scores each label from these as a product of clamped
 * linear ramps and keeps the best one, if it reaches a fixed threshold.
 */
#include "sleep/SoundFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brevaro {

namespace {

// Clamped membership: 0 below zero or for NaN, capped at 1.
double clampUnit(double x)
{
    if (std::isnan(x) || x < 0)
        return 0;
    return std::min(x, 1.0);
}

} // namespace

float soundLevelDb(std::span<const float> samples)
{
    if (samples.empty())
        return -120.0f;
    float sum = 0.0f;
    for (const float x : samples)
        sum += x * x;
    const float rms = std::sqrt(sum / static_cast<float>(samples.size()));
    // This is the RMS level in dB relative to an amplitude of 1. The 1e-6 floor, like an empty
    // clip, gives -120 dB instead of minus infinity.
    return 20.0f * std::log10(std::max(rms, 0.000001f));
}

SoundEventFeatures soundEventFeatures(std::span<const float> samples, double sampleRate)
{
    SoundEventFeatures features;
    const std::size_t n = samples.size();
    if (n == 0 || sampleRate <= 0)
        return features;
    features.duration = static_cast<double>(n) / sampleRate;
    features.averageDb = static_cast<double>(soundLevelDb(samples));

    float peak = 0.0f;
    std::size_t crossings = 0;
    // Zero counts as non-negative, so only changes between negative and non-negative samples are
    // counted.
    bool previousNegative = samples[0] < 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = samples[i];
        peak = std::max(peak, std::fabs(x));
        const bool negative = x < 0.0f;
        if (i > 0 && negative != previousNegative)
            ++crossings;
        previousNegative = negative;
    }
    features.peakDb = peak > 0.000001f ? static_cast<double>(20.0f * std::log10(peak)) : -120.0;
    // The rate is per pair of neighbouring samples. Example: 0.5, -0.5, 0.5 has two crossings over
    // two pairs, giving 1.0.
    features.zeroCrossingRate = n > 1 ? static_cast<double>(crossings) / static_cast<double>(n - 1) : 0.0;
    return features;
}

SoundLabel classifySleepSound(double duration, double averageDb, double peakDb, double zeroCrossingRate)
{
    const double d = duration;
    const double a = averageDb;
    const double p = peakDb;
    const double z = zeroCrossingRate;
    // Example: with duration 2.0, average -45 dB and rate 0.04, snoring scores 0.7 × 1 = 0.7.
    // Breathing scores 0.25 × 0.71 ≈ 0.18, speech scores 0, and cough is at most 0.11. So the
    // result is snoring with 0.7.
    const std::array<std::pair<const char *, double>, 4> memberships{{
        {"snoring", clampUnit((d - 0.6) * 0.5) * clampUnit((0.16 - z) / 0.12)},
        {"cough", clampUnit((2.2 - d) / 1.8) * clampUnit((p - a - 8) / 18)},
        {"speech", std::min(d / 1.5, 1.0) * clampUnit((z - 0.08) / 0.15)},
        {"breathing", std::min(d * 0.5, 1.0) * clampUnit((a + 48) / 12) * clampUnit((0.09 - z) / 0.07)},
    }};
    // A later rule wins only when strictly greater, so ties go to the earlier label.
    auto best = memberships.front();
    for (const auto &candidate : memberships) {
        if (candidate.second > best.second)
            best = candidate;
    }
    if (best.second >= 0.56)
        return {QString::fromLatin1(best.first), best.second};
    // Below the threshold the confidence is given for "unknown" as the inverse of the best score.
    // Example: a best score of 0.3 gives ("unknown", 0.7).
    return {QStringLiteral("unknown"), 1.0 - best.second};
}

} // namespace brevaro
