#pragma once

#include "app/AppShell.h"
#include "dashboard/DashboardScreens.h"
#include "healthkit/HealthKitBridge.h"
#include "nutrition/NutritionFeature.h"
#include "platform/audio/AudioInput.h"
#include "platform/audio/QtClipPlayer.h"
#include "platform/audio/RecordPermission.h"
#include "platform/audio/UPowerSource.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/ScreenLockWatcher.h"
#include "session/SessionManager.h"
#include "sleep/SleepAudioFeature.h"
#include "store/TorvaneStore.h"

#include <QSettings>

#include <memory>

namespace brevaro {

// The app object: builds the one store and everything attached to it, in the order they lean on
// each other, and takes them down in reverse (features before the session, the session before
// the store, the store before the settings).
class BrevaroApp
{
public:
    BrevaroApp();
    ~BrevaroApp();
    BrevaroApp(const BrevaroApp &) = delete;
    BrevaroApp &operator=(const BrevaroApp &) = delete;

    TorvaneStore &store() { return m_store; }
    SessionManager &session() { return m_session; }
    AppShell &shell() { return m_shell; }

private:
    // The German locale and the controls' style, in place before anything formats or loads.
    struct Presentation
    {
        Presentation();
    } m_presentation;
    QSettings m_settings;
    bool m_keychainReachable;
    TorvaneStore m_store;
    // The health store on this computer; closed while the desktop's screen is locked.
    std::shared_ptr<HealthStore> m_healthStore;
    ScreenLockWatcher m_screenLock;
    HealthKitBridge m_healthKit;
    SessionManager m_session;
    // The sleep-sound monitor with this computer's microphone, charging state and sound output.
    std::unique_ptr<AudioInput> m_microphone;
    RecordPermission m_recordPermission;
    UPowerSource m_power;
    QtClipPlayer m_clipPlayer;
    SleepAudioFeature m_sleepAudio;
    NutritionFeature m_nutrition;
    DashboardScreens m_dashboard;
    AppShell m_shell;
};

} // namespace brevaro
