#pragma once

#include "app/AppShell.h"
#include "app/FontWarmUp.h"
#include "coach/CoachFeature.h"
#include "community/CommunityFeature.h"
#include "dashboard/DashboardScreens.h"
#include "healthkit/HealthKitBridge.h"
#include "nutrition/NutritionFeature.h"
#include "platform/audio/AudioInput.h"
#include "platform/media/DeferredClipPlayer.h"
#include "platform/audio/RecordPermission.h"
#include "platform/audio/UPowerSource.h"
#include "platform/calendar/CalendarPermission.h"
#include "platform/calendar/SchemeHandlers.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/ScreenLockWatcher.h"
#include "profile/AppAdminCollaborators.h"
#include "profile/ProfileFeature.h"
#include "session/SessionManager.h"
#include "sleep/SleepAudioFeature.h"
#include "stories/StoryClientStore.h"
#include "store/TorvaneStore.h"
#include "training/TrainingFeature.h"
#include "watchlink/StoryWatchLink.h"
#include "watchlink/WatchLinkFeature.h"

#include <QSettings>

#include <memory>

namespace brevaro {

// The app object: builds the one store and everything attached to it, in the order they lean on
// each other, and hands each feature the others it uses; takes them down in reverse (features
// before the session, the session before the store, the store before the settings). The features
// hear TorvaneStore::sessionEnded in the order they are built here, the stories last; each drops
// only its own work, so none relies on another having heard it first.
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
    StoryClientStore &stories() { return m_stories; }
    HealthKitBridge &healthKit() { return m_healthKit; }
    // Once the splash's first frame is out (at once when the splash waits for no frame): opens the
    // health store and publishes its access, subscribes to the desktop's screen lock and charging
    // state, and activates the watch link.
    void startWhenDrawn();

private:
    // The view-model factories of the screens, each called when its page opens.
    void registerScreenModels();

    // The German locale and the controls' style, in place before anything formats or loads.
    struct Presentation
    {
        Presentation();
    } m_presentation;
    // The fonts' configuration loads beside the rest of the start, not before the splash's first
    // text. Only after the style: that writes the environment, which the warm-up reads.
    FontWarmUp m_fonts;
    QSettings m_settings;
    TorvaneStore m_store;
    // The health store on this computer; closed while the desktop's screen is locked.
    std::shared_ptr<HealthStore> m_healthStore;
    ScreenLockWatcher m_screenLock;
    SessionManager m_session;
    // The sleep-sound monitor with this computer's microphone, charging state and sound output.
    std::unique_ptr<AudioInput> m_microphone;
    RecordPermission m_recordPermission;
    UPowerSource m_power;
    DeferredClipPlayer m_clipPlayer;
    SleepAudioFeature m_sleepAudio;
    CoachFeature m_coach;
    // Training and the calendar: the .ics folder, the stored permission with its prompt, and the
    // desktop's URL handler for the calendar subscription.
    CalendarAccessPrompt m_calendarPrompt;
    CalendarPermission m_calendarPermission;
    DesktopUrlOpener m_urlOpener;
    TrainingFeature m_training;
    NutritionFeature m_nutrition;
    // Built on the session, the calendar, the sleep-sound monitor and the nutrition log.
    HealthKitBridge m_healthKit;
    // Story adventures: catalog, journeys, rewards, media cache and player.
    StoryClientStore m_stories;
    DashboardScreens m_dashboard;
    // The phone's end of the watch link (a local socket to BrevaroWatch).
    WatchLinkFeature m_watch;
    StoryWatchLink m_storyWatch;
    AppAdminCollaborators m_adminLinks;
    ProfileFeature m_profile;
    CommunityFeature m_community;
    AppShell m_shell;
};

} // namespace brevaro
