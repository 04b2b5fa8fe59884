/*
 * Chooses the audio input from a selection text. An empty text gives a deferred default
 * microphone, "generated" gives a synthesized loop, and any other text is read as a WAV path and
 * looped at the file's rate.
 */
#include "platform/media/AudioInputSelection.h"

#include "platform/audio/SyntheticAudioInput.h"
#include "platform/media/DeferredAudioInput.h"

namespace brevaro {

std::unique_ptr<AudioInput> makeAudioInput(const QString &selection)
{
    if (selection.isEmpty())
        return std::make_unique<DeferredAudioInput>();
    // The generated sound uses 48000 Hz; readWaveFile overwrites the rate with the file's own.
    double rate = 48000;
    std::vector<float> sound = selection == u"generated" ? SyntheticAudioInput::generatedBreathing(rate)
                                                         : SyntheticAudioInput::readWaveFile(selection, &rate);
    // An unreadable file leaves an input without a microphone, never a pretended one.
    if (sound.empty())
        return std::make_unique<SyntheticAudioInput>(std::nullopt);
    auto input = std::make_unique<SyntheticAudioInput>(AudioInput::Format{rate, 1});
    input->setLoop(std::move(sound));
    return input;
}

} // namespace brevaro
