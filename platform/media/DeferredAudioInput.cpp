/*
 * Wraps the media backend's microphone, created on the first call to microphone() from
 * inputFormat() or start(). m_asked makes that a single attempt, even when no backend or
 * microphone exists.
 */
#include "platform/media/DeferredAudioInput.h"

#include "platform/media/MediaBackend.h"

namespace brevaro {

DeferredAudioInput::DeferredAudioInput(QObject *parent) : AudioInput(parent) {}

DeferredAudioInput::~DeferredAudioInput() = default;

AudioInput *DeferredAudioInput::microphone() const
{
    if (!m_asked) {
        m_asked = true;
        if (MediaBackend *backend = mediaBackend())
            m_microphone = backend->makeMicrophone();
        if (AudioInput *input = m_microphone.get()) {
            // microphone() is const, but connect needs a non-const receiver to forward the four
            // signals.
            auto *self = const_cast<DeferredAudioInput *>(this);
            connect(input, &AudioInput::interruptionBegan, self, &AudioInput::interruptionBegan);
            connect(input, &AudioInput::interruptionEnded, self, &AudioInput::interruptionEnded);
            connect(input, &AudioInput::routeChanged, self, &AudioInput::routeChanged);
            connect(input, &AudioInput::servicesReset, self, &AudioInput::servicesReset);
        }
    }
    return m_microphone.get();
}

std::optional<AudioInput::Format> DeferredAudioInput::inputFormat() const
{
    const AudioInput *input = microphone();
    return input ? input->inputFormat() : std::nullopt;
}

bool DeferredAudioInput::start(BlockHandler handler)
{
    AudioInput *input = microphone();
    return input && input->start(std::move(handler));
}

void DeferredAudioInput::stop()
{
    // stop() and isRunning() never create the microphone; before it exists they do nothing or
    // report false.
    if (m_microphone)
        m_microphone->stop();
}

bool DeferredAudioInput::isRunning() const
{
    return m_microphone && m_microphone->isRunning();
}

} // namespace brevaro
