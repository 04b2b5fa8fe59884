/*
 * Publishes the narration's now-playing state as an MPRIS player on a D-Bus connection. The
 * constructor hangs two adaptors on the object, one for the root interface with fixed answers and
 * one for the player interface, and then registers the object path and the service name. The
 * player adaptor reads status, metadata and position from the inherited info map on every query
 * and turns remote calls into the center's request signals. setInfo stores new info and then sends
 * PropertiesChanged, which does nothing when registration failed.
 */
#include "narration/MprisNowPlaying.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <cmath>

namespace brevaro {

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// org.mpris.MediaPlayer2: who we are; nothing to raise or quit from outside.
class RootAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ schemes)

public:
    explicit RootAdaptor(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Brevaro Watch"); }
    // Serves both the URI schemes and the MIME types, so neither lists anything.
    QStringList schemes() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

class PlayerAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)

public:
    // Owned by the center as its Qt child, so m_center stays valid for as long as the adaptor
    // exists.
    explicit PlayerAdaptor(MprisNowPlaying *center)
        : QDBusAbstractAdaptor(center)
        , m_center(center)
    {
    }
    QString playbackStatus() const { return m_center->playbackStatus(); }
    QVariantMap metadata() const { return m_center->metadata(); }
    qlonglong position() const { return m_center->positionMicroseconds(); }
    double one() const { return 1.0; }
    bool no() const { return false; }
    bool yes() const { return true; }

public Q_SLOTS:
    void Play() { Q_EMIT m_center->playRequested(); }
    void Pause() { Q_EMIT m_center->pauseRequested(); }
    // Decides by the current status: while Playing it asks to pause, while Paused or Stopped it
    // asks to play.
    void PlayPause()
    {
        if (m_center->playbackStatus() == u"Playing")
            Q_EMIT m_center->pauseRequested();
        else
            Q_EMIT m_center->playRequested();
    }
    // Stop is handled as a pause.
    void Stop() { Q_EMIT m_center->pauseRequested(); }
    void Next() {}
    void Previous() {}
    void Seek(qlonglong offset)
    {
        // `offset` is relative and in microseconds: at 10 s (10,000,000) an offset of 5,000,000
        // requests 15.0 s. A result below zero is passed on unchanged.
        Q_EMIT m_center->positionRequested(double(m_center->positionMicroseconds() + offset) / 1e6);
    }
    // MPRIS: a position meant for another track than the current one is ignored.
    void SetPosition(const QDBusObjectPath &track, qlonglong position)
    {
        // Only the single track path that metadata() reports is accepted, and negative positions
        // are dropped.
        if (track.path() == QString::fromLatin1(MprisNowPlaying::trackPath) && position >= 0)
            Q_EMIT m_center->positionRequested(double(position) / 1e6);
    }

private:
    MprisNowPlaying *m_center;
};

} // namespace

MprisNowPlaying::MprisNowPlaying(QDBusConnection bus, QString serviceSuffix, QObject *parent)
    : NowPlayingCenter(parent)
    , m_bus(std::move(bus))
    , m_service(QStringLiteral("org.mpris.MediaPlayer2.") + serviceSuffix)
{
    // Both adaptors become children of this object, so Qt deletes them with it and exports their
    // interfaces on the registered path.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    // Short-circuits: with no bus, or with a failed object registration, the service name stays
    // unclaimed and m_registered stays false.
    m_registered = m_bus.isConnected() && m_bus.registerObject(QString::fromLatin1(objectPath), this)
                   && m_bus.registerService(m_service);
}

MprisNowPlaying::~MprisNowPlaying()
{
    // Only what the constructor registered is given back.
    if (m_registered) {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
    }
}

void MprisNowPlaying::setInfo(const QVariantMap &info)
{
    // The base drops info that has not changed, but announce still runs and resends the current
    // properties.
    NowPlayingCenter::setInfo(info);
    announce();
}

QString MprisNowPlaying::playbackStatus() const
{
    const QVariantMap now = info();
    if (now.isEmpty())
        return QStringLiteral("Stopped");
    // A missing or zero rate counts as Paused: a rate of 1.0 gives Playing, 0.0 gives Paused.
    return now.value(QString::fromLatin1(rateKey)).toDouble() > 0 ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisNowPlaying::metadata() const
{
    const QVariantMap now = info();
    if (now.isEmpty())
        return {};
    // The fixed track path lets SetPosition recognise this one track; the artist goes out as a
    // one-element list, because xesam:artist is a string list.
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(trackPath)))},
        {QStringLiteral("xesam:title"), now.value(QString::fromLatin1(titleKey)).toString()},
        {QStringLiteral("xesam:artist"), QStringList{now.value(QString::fromLatin1(artistKey)).toString()}}};
    const double duration = now.value(QString::fromLatin1(durationKey)).toDouble();
    // The length is given in microseconds only for a positive, finite duration, e.g. 12.5 s
    // becomes 12,500,000; otherwise the key is left out.
    if (duration > 0 && std::isfinite(duration))
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(duration * 1e6)));
    return metadata;
}

qint64 MprisNowPlaying::positionMicroseconds() const
{
    const double elapsed = info().value(QString::fromLatin1(elapsedKey)).toDouble();
    // A missing, zero, negative or non-finite elapsed value gives 0.
    return std::isfinite(elapsed) && elapsed > 0 ? qint64(std::llround(elapsed * 1e6)) : 0;
}

// Tells the desktop what changed (Position is read when needed, as MPRIS expects).
void MprisNowPlaying::announce()
{
    if (!m_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface name, the changed values and an empty list of
    // invalidated names.
    signal << playerInterface
           << QVariantMap{{QStringLiteral("PlaybackStatus"), playbackStatus()},
                          {QStringLiteral("Metadata"), metadata()}}
           << QStringList();
    m_bus.send(signal);
}

} // namespace brevaro

#include "MprisNowPlaying.moc"
