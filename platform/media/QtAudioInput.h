#pragma once

#include "platform/audio/AudioInput.h"

#include <QMediaDevices>
#include <QThread>

namespace brevaro {

class AudioCaptureWorker;

// The default microphone through QAudioSource, read on a thread of its own.
class QtAudioInput final : public AudioInput
{
    Q_OBJECT

public:
    explicit QtAudioInput(QObject *parent = nullptr);
    ~QtAudioInput() override;

    std::optional<Format> inputFormat() const override;
    bool start(BlockHandler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }

private:
    QMediaDevices m_devices;
    QThread m_thread;
    AudioCaptureWorker *m_worker = nullptr;
    bool m_running = false;
};

} // namespace brevaro
