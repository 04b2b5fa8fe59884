#include "app/BrevaroApp.h"

#include "app/AppEnvironment.h"
#include "app/DesktopKeychain.h"
#include "app/ScreenCatalog.h"
#include "async/Clock.h"
#include "coach/CoachAlertConfirmationSheetModel.h"
#include "coach/CoachViewModel.h"
#include "community/CommunityViewModel.h"
#include "community/FitnessViewModel.h"
#include "healthkit/WorkerCall.h"
#include "platform/media/AudioInputSelection.h"
#include "platform/OwnerOnlyFiles.h"
#include "platform/calendar/IcsFolderCalendar.h"
#include "platform/watch/WatchLinkSession.h"
#include "profile/AdminViewModel.h"
#include "profile/ProfileViewModel.h"
#include "nutrition/NutritionViewModel.h"
#include "sleep/SleepViewModel.h"
#include "stories/StoryAdventuresViewModel.h"
#include "training/TrainingViewModel.h"
#include "ui/AppLocale.h"
#include "ui/AppStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QThreadPool>

namespace brevaro {

namespace {

// The platform services the sign-ins use on this desktop.
std::unique_ptr<SessionServices> desktopSessionServices(QSettings &settings)
{
    auto services = std::make_unique<SessionServices>();
    // Desktop notifications need no permission of their own: asking is granting.
    services->notificationPermissions = std::make_unique<NotificationPermissions>(
        settings, []() -> QCoro::Task<bool> { co_return true; });
    services->deviceTokens = std::make_unique<DeviceTokenSource>(settings);
    return services;
}

// The phone's end of the watch connection; none where BREVARO_WATCH is "off" (screenshots).
std::unique_ptr<WatchSession> watchSession()
{
    if (qEnvironmentVariable("BREVARO_WATCH") == u"off")
        return nullptr;
    return WatchLinkSession::local(WatchLinkSession::End::phone,
                                   WatchLinkSession::defaultSpoolFolder(WatchLinkSession::End::phone));
}

} // namespace

BrevaroApp::Presentation::Presentation()
{
    useAppLocale();
    // The colour theme the user chose ("brevaro-theme"): light, dark or the desktop's.
    const ColorTheme theme =
        AppColors::resolveTheme(QSettings().value(QLatin1String(TorvaneStore::themeKey)).toString());
    AppColors::setTheme(theme);
    useAppStyle(theme);
}

BrevaroApp::BrevaroApp()
    : m_store(&m_settings, std::make_shared<DesktopKeychain>([this] {
        m_store.setStatus(QStringLiteral("Kein Schlüsselbund erreichbar: Die Anmeldung gilt nur, solange Brevaro "
                                         "läuft."));
    }))
    , m_healthStore(std::make_shared<HealthStore>())
    , m_screenLock(*m_healthStore)
    , m_session(m_store, desktopSessionServices(m_settings))
    , m_microphone(makeAudioInput())
    , m_recordPermission(m_settings)
    , m_sleepAudio(m_store, {*m_microphone, m_recordPermission, m_power, m_clipPlayer})
    , m_coach(m_store)
    , m_calendarPermission(m_settings, m_calendarPrompt)
    , m_training(m_store, {m_calendarPermission,
                           std::make_shared<IcsFolderCalendar>(IcsFolderCalendar::configuredFolder(m_settings)),
                           m_urlOpener})
    , m_nutrition(m_store)
    , m_healthKit(m_store, m_healthStore, {m_session.hooks(), m_training, m_sleepAudio, m_nutrition})
    , m_dashboard(m_store, m_session.services().authentication.get(), {}, {}, &m_coach)
    , m_watch(m_store, watchSession(), &m_coach)
    , m_storyWatch(m_stories, m_watch.link())
    , m_adminLinks(m_healthKit, m_sleepAudio.playback())
    , m_profile(m_store, m_sleepAudio.settings(),
                {&m_session, &m_healthKit, &m_training, &m_nutrition,
                 [this](const QString &screen) { m_shell.tabs()->open(screen); }})
    , m_community(m_store)
    , m_shell(m_store, m_session, m_settings, systemClock())
{
    // The settings hold the push device token: this user's only, as the health store. QSettings
    // keeps the mode when it writes the file anew.
    const QString settingsFile = m_settings.fileName();
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    makeOwnerOnlyFile(settingsFile);
    // The session asks the bridge built on it for this device's identifier.
    m_session.useHealthKit(&m_healthKit);
    m_dashboard.setSleepSync([this] { return m_healthKit.sleepImport().syncSleep(true); });
    m_dashboard.setHealthKit(&m_healthKit);
    // The overview's risk banner confirms through the coach's sheet.
    m_dashboard.setAlertConfirmation(CoachAlertConfirmationSheetModel::presentation(m_coach));
    m_store.attachStories(&m_stories);
    QObject::connect(&m_store, &TorvaneStore::sessionEnded, &m_stories, &StoryClientStore::reset);
    m_profile.admin().setCollaborators(&m_adminLinks);
    m_profile.useUpdateSource(&m_shell.updates());
    // A group joined through an invitation link opens on the community tab.
    QObject::connect(&m_session, &SessionManager::groupInvitationJoined, &m_community, &CommunityFeature::showJoinedGroup);
    QObject::connect(&m_community, &CommunityFeature::groupToShowChanged, &m_community,
                     [this] { m_shell.tabs()->setSelection(QStringLiteral("community")); });
    registerScreenModels();
    m_nutrition.setOpenScreen([this](const QString &screen) { m_shell.tabs()->open(screen); });
    QObject::connect(&m_profile, &ProfileFeature::themeStored, &m_profile,
                     [](const QString &theme) { applyColorTheme(AppColors::resolveTheme(theme)); });
    // The history task needs the network; without a reachability backend it counts as present.
    // The backend is a plugin that asks the system over D-Bus: loaded once the app has started,
    // not before its first frame.
    QObject::connect(&m_shell, &AppShell::started, &m_shell, [scheduler = &m_shell.scheduler()] {
        if (QNetworkInformation::loadDefaultBackend()) {
            scheduler->setNetworkAvailable([] {
                return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
            });
        }
    }, Qt::SingleShotConnection);
    // The background tasks, the unlock and the sign-in reach the bridge through the shell; change
    // notices start later (startWhenDrawn), once the shell takes the bridge's requests for the
    // history task.
    m_shell.setHealthKit(m_healthKit);
    // A watch's refresh request runs the background refresh, then publishes the snapshot.
    m_watch.setBackgroundRefresh([triggers = &m_healthKit.triggers()]() -> QCoro::Task<void> {
        co_await triggers->performBackgroundRefresh({});
    });
    m_watch.setStoryActions(&m_storyWatch.exchange());
    // The watch hears that nobody is signed in only once the start-up's session check has said so;
    // story actions it queued meanwhile wait until then.
    QObject::connect(&m_shell, &AppShell::started, &m_watch, &WatchLinkFeature::sessionChecked);
    m_watch.setTrainingPlans([this] { return m_training.trainingPlans(); });
    AppEnvironment::set(&m_shell);
}

void BrevaroApp::startWhenDrawn()
{
    m_shell.splash()->whenDrawn(&m_healthKit, [this] {
        m_healthKit.connectHealthStore();
        m_screenLock.start();
        m_power.start();
        // Activated, the link sends the watch the latest snapshot, also one published before.
        m_watch.start();
    });
}

BrevaroApp::~BrevaroApp()
{
    // The event loop is over, so no new health-store work starts; what still runs on the worker
    // threads uses these objects and the program's statics, so it ends before either goes. The
    // shared pool decodes large answers through the codec's cached keys, statics as well.
    waitForWorkers();
    m_healthStore->waitForIdle();
    QThreadPool::globalInstance()->waitForDone();
    AppEnvironment::set(nullptr);
    m_store.attachStories(nullptr);
    // The bridge goes before the session.
    m_session.useHealthKit(nullptr);
}

void BrevaroApp::registerScreenModels()
{
    const auto dashboardScreen = [this](QString screen) {
        return [this, screen](const QString &section, QObject *owner) {
            return m_dashboard.createModel(screen, section, owner);
        };
    };
    ScreenCatalog::setModelFactory(QStringLiteral("dashboard"), dashboardScreen(QStringLiteral("overview")));
    ScreenCatalog::setModelFactory(QStringLiteral("workouts"), dashboardScreen(QStringLiteral("workouts")));
    for (const char *data : {"data-measurements", "data-routing", "data-connectors"})
        ScreenCatalog::setModelFactory(QString::fromLatin1(data), dashboardScreen(QStringLiteral("data")));
    ScreenCatalog::setModelFactory(QStringLiteral("sleep"), [this](const QString &, QObject *owner) {
        auto *page = new SleepViewModel(m_store, m_sleepAudio, {}, owner);
        page->refresh();
        return page;
    });
    ScreenCatalog::setModelFactory(QStringLiteral("coach"), [this](const QString &, QObject *owner) {
        auto *page = new CoachViewModel(m_coach, {}, owner);
        page->setScreenOpener([this](const QString &screen) { m_shell.tabs()->open(screen); });
        return page;
    });
    ScreenCatalog::setModelFactory(QStringLiteral("nutrition"), [this](const QString &, QObject *owner) {
        return new NutritionViewModel(m_nutrition, {}, owner);
    });
    ScreenCatalog::setModelFactory(QStringLiteral("training"), [this](const QString &, QObject *owner) {
        return new TrainingViewModel(m_store, m_training, owner);
    });
    ScreenCatalog::setModelFactory(QStringLiteral("stories"), [this](const QString &, QObject *owner) {
        auto *page = new StoryAdventuresViewModel(m_store, m_stories, systemClock(), owner);
        page->activate();
        return page;
    });
    ScreenCatalog::setModelFactory(QStringLiteral("community"), [this](const QString &, QObject *owner) {
        return new CommunityViewModel(m_store, m_community, {}, owner);
    });
    ScreenCatalog::setModelFactory(QStringLiteral("fitness"), [this](const QString &, QObject *owner) {
        return new FitnessViewModel(m_store, m_community, owner);
    });
    ScreenCatalog::setModelFactory(QStringLiteral("profile"), [this](const QString &, QObject *owner) {
        return new ProfileViewModel(m_profile, &m_sleepAudio.settings(), m_sleepAudio.monitor(), {}, owner);
    });
    ScreenCatalog::setModelFactory(QStringLiteral("admin"), [this](const QString &, QObject *owner) {
        return new AdminViewModel(m_profile.admin(), &m_sleepAudio.playback(), {}, owner);
    });
}

} // namespace brevaro
