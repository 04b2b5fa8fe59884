#include "BrevaroWatchApp.h"

#include "store/ServerAddress.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>

namespace brevaro {

namespace {

constexpr auto bundleID = "net.quellmark.torvane.watchkitapp";

std::optional<QString> present(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

BrevaroWatchApp::BrevaroWatchApp(std::unique_ptr<WatchSession> session, std::unique_ptr<NowPlayingCenter> nowPlaying)
    : m_session(std::move(session))
    , m_nowPlaying(nowPlaying ? std::move(nowPlaying) : std::make_unique<NowPlayingCenter>())
    , m_updates(QString::fromLatin1(bundleID), present(QCoreApplication::applicationVersion()),
                present(QStringLiteral(BREVARO_BUILD_NUMBER)), QStringLiteral("watchos"),
                QUrl(configuredServerAddress()),
                [address = QUrl(configuredServerAddress())] { return AppUpdateChecker::fetchDefaultCatalog(address); })
    , m_store(m_session.get(), m_settings,
              {m_session.get(), &m_audio, qtNarrationPlayers(), m_nowPlaying.get()},
              WatchAdventureStore::defaultDirectory())
    , m_viewModel(m_store, m_updates, QUrl(configuredServerAddress()))
{
    // The cached snapshot holds health values: this user's eyes only.
    m_settings.sync();
    QFile::setPermissions(m_settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    // The sound outputs are asked for once a narration starts: a machine without a sound server
    // (CI, screenshots) never hears of them otherwise.
    QObject::connect(&m_store.adventures(), &WatchAdventureStore::changed, &m_store, [this] {
        if (!m_devices && !m_store.adventures().playingID().isEmpty())
            watchOutputs();
    });
}

BrevaroWatchApp::~BrevaroWatchApp()
{
    if (!m_session)
        return;
    // The connection ends first, so it takes nothing more from the phone; what it handed to the
    // store on its way to the main thread is still applied.
    m_session->stop();
    QCoreApplication::sendPostedEvents(&m_store, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(&m_store.adventures(), QEvent::MetaCall);
}

// The desktop's loss of the sound output in use is the watch's "old route unavailable".
void BrevaroWatchApp::watchOutputs()
{
    m_devices = std::make_unique<QMediaDevices>();
    m_output = QMediaDevices::defaultAudioOutput().id();
    QObject::connect(m_devices.get(), &QMediaDevices::audioOutputsChanged, &m_store, [this] {
        bool present = false;
        for (const QAudioDevice &device : QMediaDevices::audioOutputs())
            present = present || device.id() == m_output;
        if (!present && !m_output.isEmpty())
            m_store.adventures().handleRouteChange(2);
        m_output = QMediaDevices::defaultAudioOutput().id();
    });
}

} // namespace brevaro
