#pragma once

#include <QObject>
#include <QUrl>

namespace brevaro {

// One medium (narration or video) played on the default output.
class MediaPlayback : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and lets go of the medium; `source()` is empty afterwards.
    virtual void unload() = 0;
    virtual bool isPlaying() const = 0;
    // In milliseconds; the duration is 0 until known.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QUrl source() const = 0;
    // A video surface of the screen (QML's VideoOutput); null detaches it.
    virtual void setVideoOutput(QObject *output) = 0;

Q_SIGNALS:
    void playingChanged();
    void positionChanged();
    void durationChanged();
};

} // namespace brevaro
