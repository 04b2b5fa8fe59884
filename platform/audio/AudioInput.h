#pragma once

#include <QObject>

#include <functional>
#include <optional>
// moc (Qt 6.4) cannot parse <concepts>, which <span> pulls in.
#ifndef Q_MOC_RUN
#include <span>
#endif

namespace brevaro {

// A microphone stream: channel 0 as 32-bit floats in blocks of `blockFrames` frames, handed to a
// handler on the capture thread. The real one reads the default input through Qt Multimedia; a
// synthetic one feeds recorded or generated sound for tests and machines without a microphone.
class AudioInput : public QObject
{
    Q_OBJECT

public:
    struct Format {
        double sampleRate = 0;
        int channelCount = 0;
    };
    // Called on the capture thread; the span is valid only during the call.
    using BlockHandler = std::function<void(std::span<const float> channel0)>;
    static constexpr int blockFrames = 4096;

    using QObject::QObject;

    // The default input's format; none when there is no input at all.
    virtual std::optional<Format> inputFormat() const = 0;
    // Starts the stream; false when the input cannot be opened (nothing runs then).
    virtual bool start(BlockHandler handler) = 0;
    // Stops the stream; no handler call happens after it returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    // Another program or the system took the input away, or gave it back.
    void interruptionBegan();
    void interruptionEnded();
    // Inputs came or went, or the running stream's configuration changed.
    void routeChanged();
    // The audio system restarted; a running stream is gone.
    void servicesReset();
};

} // namespace brevaro
