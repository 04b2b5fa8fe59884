#pragma once

#include "platform/audio/AudioInput.h"

#include <memory>

namespace brevaro {

// The default microphone, opened through the media backend only when its format is first asked
// for (the backend is loaded then); until that it neither listens nor reports changes.
class DeferredAudioInput final : public AudioInput
{
    Q_OBJECT

public:
    explicit DeferredAudioInput(QObject *parent = nullptr);
    ~DeferredAudioInput() override;

    std::optional<Format> inputFormat() const override;
    bool start(BlockHandler handler) override;
    void stop() override;
    bool isRunning() const override;

private:
    AudioInput *microphone() const;

    mutable std::unique_ptr<AudioInput> m_microphone;
    mutable bool m_asked = false;
};

} // namespace brevaro
