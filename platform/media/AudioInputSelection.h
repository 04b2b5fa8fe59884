#pragma once

#include "platform/audio/AudioInput.h"

#include <QString>

#include <memory>

namespace brevaro {

// The microphone the app listens to. BREVARO_SLEEP_AUDIO names a stand-in for machines without
// one: "generated" (quiet room with a breath every five seconds) or the path of a 16-bit WAV file,
// looped at its real pace; unset, the default input through the media backend, opened on first use.
std::unique_ptr<AudioInput> makeAudioInput(const QString &selection = qEnvironmentVariable("BREVARO_SLEEP_AUDIO"));

} // namespace brevaro
