#pragma once

#include "narration/NarrationPlatform.h"

#include <QDBusConnection>
#include <QString>

namespace brevaro {

// The now-playing information on the desktop's media controls: an MPRIS player
// (org.mpris.MediaPlayer2) on the session bus. Play, pause and position commands of the media keys
// and the desktop's player applet arrive as playRequested, pauseRequested and positionRequested.
class MprisNowPlaying final : public NowPlayingCenter
{
    Q_OBJECT

public:
    static constexpr auto objectPath = "/org/mpris/MediaPlayer2";
    static constexpr auto trackPath = "/net/quellmark/brevaro/narration";

    // Registers "org.mpris.MediaPlayer2.<serviceSuffix>"; isRegistered() tells whether it worked.
    explicit MprisNowPlaying(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QString serviceSuffix = QStringLiteral("brevaro_watch"), QObject *parent = nullptr);
    ~MprisNowPlaying() override;

    bool isRegistered() const { return m_registered; }
    QString serviceName() const { return m_service; }
    void setInfo(const QVariantMap &info) override;

    // ---- what the adaptors read -----------------------------------------------------------------
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionMicroseconds() const;

private:
    void announce();

    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
};

} // namespace brevaro
