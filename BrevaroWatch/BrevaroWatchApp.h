#pragma once

#include "app/AppUpdateChecker.h"
#include "connection/WatchStore.h"
#include "narration/NarrationPlatform.h"
#include "platform/watch/WatchSession.h"
#include "screens/WatchAppViewModel.h"

#include <QByteArray>
#include <QMediaDevices>
#include <QSettings>

#include <memory>

namespace brevaro {

// The watch program's application object: the connection store with its story store, the release
// checker (platform "watchos") and the window's view-model, built in order and taken down in
// reverse. `session` null runs without a watch connection (screenshots).
class BrevaroWatchApp
{
public:
    BrevaroWatchApp(std::unique_ptr<WatchSession> session, std::unique_ptr<NowPlayingCenter> nowPlaying);
    ~BrevaroWatchApp();
    BrevaroWatchApp(const BrevaroWatchApp &) = delete;
    BrevaroWatchApp &operator=(const BrevaroWatchApp &) = delete;

    WatchStore &store() { return m_store; }
    WatchAppViewModel &viewModel() { return m_viewModel; }
    AppUpdateChecker &updates() { return m_updates; }
    AudioSessionStandIn &audio() { return m_audio; }
    NowPlayingCenter &nowPlaying() { return *m_nowPlaying; }

private:
    void watchOutputs();

    QSettings m_settings;
    std::unique_ptr<WatchSession> m_session;
    std::unique_ptr<NowPlayingCenter> m_nowPlaying;
    AudioSessionStandIn m_audio;
    AppUpdateChecker m_updates;
    WatchStore m_store;
    WatchAppViewModel m_viewModel;
    std::unique_ptr<QMediaDevices> m_devices;
    QByteArray m_output;
};

} // namespace brevaro
