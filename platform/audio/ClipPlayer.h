#pragma once

#include <QByteArray>
#include <QObject>

namespace brevaro {

// Plays one PCM clip at a time on the default output.
class ClipPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Replaces the current clip (its sound ends) and starts the new one; false when it cannot start.
    virtual bool play(const QByteArray &pcm, int sampleRate, int channels, int bitsPerSample) = 0;
    // Plays the current clip again from its start; false without one or when it cannot start.
    virtual bool restart() = 0;
    virtual void stop() = 0;
    // Drops the current clip.
    virtual void clear() = 0;
    virtual bool hasClip() const = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    void playingChanged();
};

} // namespace brevaro
