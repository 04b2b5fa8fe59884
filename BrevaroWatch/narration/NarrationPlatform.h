#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// What narration playback on the watch needs of the system: the audio session, a player for one
// file, and the desktop's now-playing display with its remote commands. All on the main thread.
namespace brevaro {

// The audio session's steps have no counterpart here: they succeed, unless a test makes them fail.
class AudioSessionStandIn
{
public:
    // Category playback, mode spoken audio, long-form route sharing. False when refused.
    bool configureForSpokenAudio();
    // Completes later on the main thread with the outcome (`error` empty on success).
    void activate(QObject *context, std::function<void(bool ok, QString error)> done);

    std::optional<QString> configureFailure;
    std::optional<QString> activationFailure;
};

// One narration file in a player. `ticked` arrives about once a second while it plays, and after
// every seek; `ended` when the item has played to its end.
class NarrationPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    // The item's length in seconds; not finite while unknown.
    virtual double itemDuration() const = 0;

Q_SIGNALS:
    void ticked(double seconds);
    void ended();
};

using NarrationPlayerFactory = std::function<std::unique_ptr<NarrationPlayer>(const QString &file)>;

// The player of Qt Multimedia.
NarrationPlayerFactory qtNarrationPlayers();

// The system's now-playing information and its remote commands. This base keeps the information
// in memory; MprisNowPlaying shows it on the desktop's media controls.
class NowPlayingCenter : public QObject
{
    Q_OBJECT

public:
    static constexpr auto titleKey = "title";
    static constexpr auto artistKey = "artist";
    static constexpr auto elapsedKey = "elapsed";
    static constexpr auto durationKey = "duration";
    static constexpr auto rateKey = "rate";

    using QObject::QObject;
    QVariantMap info() const { return m_info; }
    // Null info: nothing is playing.
    virtual void setInfo(const QVariantMap &info);

Q_SIGNALS:
    void infoChanged();
    void playRequested();
    void pauseRequested();
    void positionRequested(double seconds);

private:
    QVariantMap m_info;
};

} // namespace brevaro
