#pragma once

#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"

#include <QByteArray>
#include <QTimeZone>

#include <functional>
#include <vector>

namespace brevaro::demo {

// The nightly results of the sleep-sound monitor for the last 30 nights before `now`: sound counts,
// breathing scores, the early-warning score with its signals, the breathing rate and the sleep
// score; appended to `out`.
void seedSleepSounds(std::vector<Measurement> &out, const QString &userID, const QTimeZone &zone, Timestamp now);

// Last night's recorded events, three of them with a clip.
std::vector<SleepAudioEvent> demoSleepAudioEvents(const QTimeZone &zone, Timestamp now);

// A 16-bit PCM WAV at 16 kHz of `signal` (time in seconds to a level from -1 to 1).
QByteArray demoWaveClip(double seconds, const std::function<double(double)> &signal);

// The clip of an event with audio: two seconds of a low hum, 16-bit PCM WAV at 16 kHz.
QByteArray demoSleepAudioClip();

} // namespace brevaro::demo
