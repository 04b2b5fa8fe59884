#include "app/AppShell.h"

#include "app/LinkRouting.h"
#include "healthkit/HealthKitBridge.h"
#include "session/SessionManager.h"
#include "store/TorvaneStore.h"
#include "ui/Symbols.h"

#include <QCoreApplication>
#include <QWindow>
#include <QPointer>
#include <QUrlQuery>

namespace brevaro {
namespace {

std::optional<QString> present(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

QCoro::Task<bool> restoreThenRefresh(QPointer<SessionManager> session, QPointer<TorvaneStore> store)
{
    if (!session)
        co_return false;
    const bool restored = co_await session->restoreSessionForBackground();
    if (!restored || !store)
        co_return false;
    co_await store->refreshDataIfIdle();
    co_return true;
}

QCoro::Task<void> pushAuthorizationThenRefresh(QPointer<SessionManager> session,
                                               std::function<QCoro::Task<void>()> foregroundRefresh)
{
    if (session)
        co_await session->refreshPushAuthorization(true);
    if (session && foregroundRefresh)
        co_await foregroundRefresh();
}

QCoro::Task<void> sessionCheck(QPointer<SessionManager> session)
{
    if (!session)
        co_return;
    co_await session->restoreStoredSession();
    if (!session)
        co_return;
    co_await session->bootstrapSession();
}

QCoro::Task<void> deliverPush(QPointer<AppDelegate> delegate, QVariantMap userInfo)
{
    if (delegate)
        co_await delegate->handleRemoteNotification(std::move(userInfo));
}

} // namespace

AppShell::AppShell(TorvaneStore &store, SessionManager &session, QSettings &settings, Clock &clock,
                   AppUpdateChecker::CatalogSource catalog, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_session(session)
    , m_settings(settings)
    , m_updates(QString::fromLatin1(bundleID), present(QCoreApplication::applicationVersion()),
                present(QStringLiteral(BREVARO_BUILD_NUMBER)), QStringLiteral("ios"),
                QUrl(store.builtInServerAddress()),
                catalog ? std::move(catalog)
                        : AppUpdateChecker::CatalogSource([address = QUrl(store.builtInServerAddress())] {
                              return AppUpdateChecker::fetchDefaultCatalog(address);
                          }))
    , m_scheduler(settings, clock)
    , m_delegate(m_scheduler)
    , m_splash(clock)
    , m_root(store, m_updates, clock)
    , m_login(store, session)
    , m_tabs(settings)
    , m_more(store, store.builtInServerAddress())
    , m_loginHealthKit(store)
{
    // The Apple Health prompt's "Weiter" opens the system's release dialog.
    m_root.setHealthKitAuthorizationRequest([this] { m_loginHealthKit.requestAuthorization(); });
    m_root.setAuthentication(session.services().authentication.get());
    m_updateSection.setSource(&m_updates);
    m_updates.setClock(clock);

    // The store keeps neither the checker nor the delegate alive: the connections end with them.
    connect(&store, &TorvaneStore::dataReloadStarted, &m_updates, &AppUpdateChecker::startAutomaticCheck);

    QPointer<TorvaneStore> weakStore(&store);
    QPointer<SessionManager> weakSession(&session);
    m_delegate.remoteDataRefresh = [weakStore, weakSession] { return restoreThenRefresh(weakSession, weakStore); };

    connect(&m_splash, &SplashController::showsSplashChanged, this,
            [this] { m_root.setConsentPromptsEnabled(!m_splash.showsSplash()); });
    connect(&store, &TorvaneStore::userChanged, this, &AppShell::activityChanged);
}

AppShell::~AppShell() = default;

void AppShell::setHealthKit(HealthKitBridge &healthKit)
{
    m_root.setHealthKit(&healthKit);
    m_loginHealthKit.setHealthKit(&healthKit);
    m_healthPermission = std::make_unique<HealthPermissionModel>(*healthKit.writer().store());
    connect(m_healthPermission.get(), &HealthPermissionModel::activeChanged, this, &AppShell::healthPermissionChanged);
    emit healthPermissionChanged();

    // Each background task straight to its work; the bridge outlives neither the shell nor the tasks'
    // hooks (the app object makes it first), but a test may take it down first.
    QPointer<HealthKitBridge> bridge(&healthKit);
    HealthKitSyncTriggers *triggers = &healthKit.triggers();
    HealthKitHistoryTask *history = &healthKit.historyTask();
    m_delegate.backgroundRefresh = [bridge, triggers](std::stop_token stop) -> QCoro::Task<bool> {
        if (!bridge)
            co_return false;
        const bool result = co_await triggers->performBackgroundRefresh(std::move(stop));
        co_return result;
    };
    m_delegate.backgroundHistoryRefresh = [bridge, history](std::stop_token stop) -> QCoro::Task<bool> {
        if (!bridge)
            co_return true;
        const bool finished = co_await history->run(std::move(stop));
        co_return finished;
    };
    m_delegate.protectedHealthDataAvailable = [bridge, triggers]() -> QCoro::Task<void> {
        if (bridge)
            co_await triggers->resumeHealthSyncAfterUnlock();
    };
    m_foregroundRefresh = [bridge, triggers]() -> QCoro::Task<void> {
        if (bridge)
            co_await triggers->foregroundRefresh();
    };
    connect(triggers, &HealthKitSyncTriggers::historyWorkRequested, &m_delegate,
            &AppDelegate::scheduleHealthKitHistoryTask);
    // The desktop's screen unlock is the phone's "protected data available".
    connect(healthKit.writer().store().get(), &HealthStore::protectedDataAvailabilityChanged, &m_delegate,
            [this](bool available) {
                if (available)
                    m_delegate.protectedDataDidBecomeAvailable();
            },
            Qt::QueuedConnection);
    // A sign-in brings no activation of the window with it: its foreground refresh starts the sync.
    connect(&m_session, &SessionManager::signedIn, this, &AppShell::startForegroundRefresh, Qt::QueuedConnection);
    connect(&m_session, &SessionManager::bridgeTokenIssued, triggers, &HealthKitSyncTriggers::startAfterDeviceJoined,
            Qt::QueuedConnection);
}

void AppShell::startForegroundRefresh()
{
    if (m_foregroundRefresh)
        m_foregroundRefresh();
}

void AppShell::setWindowShown(bool shown)
{
    if (m_windowShown == shown)
        return;
    m_windowShown = shown;
    m_root.setSceneActive(shown);
    emit activityChanged();
    if (shown)
        becameActive();
    else
        m_delegate.applicationDidEnterBackground();
}

void AppShell::setWindowVisibility(int visibility)
{
    setWindowShown(visibility != QWindow::Minimized && visibility != QWindow::Hidden);
}

bool AppShell::showsPrivacyShield() const
{
    return m_store.user() && !m_windowShown;
}

QString AppShell::colorScheme() const
{
    const QString theme = m_settings.value(QLatin1String(TorvaneStore::themeKey), QStringLiteral("system")).toString();
    return theme == u"dark" || theme == u"light" ? theme : QString();
}

QString AppShell::shieldGlyph()
{
    return symbolGlyph(u"lock.shield.fill");
}

void AppShell::start()
{
    // Nothing of the launch holds the window's first frame up: the session check reads the
    // keychain and sends the first request, which sets up the network.
    m_splash.whenDrawn(this, [this] { launch(); });
}

void AppShell::launch()
{
    m_delegate.registerBackgroundTasks();
    if (!m_updates.hasChecked()) {
        m_updates.setHasChecked(true);
        m_updates.startAutomaticCheck();
    }
    QPointer<AppShell> self(this);
    m_splash.run([session = QPointer<SessionManager>(&m_session)] { return sessionCheck(session); },
                 [self] {
                     if (!self)
                         return;
                     self->startForegroundRefresh();
                     emit self->started();
                 });
}

void AppShell::becameActive()
{
    m_splash.whenDrawn(this, [this] {
        m_updates.startAutomaticCheck();
        pushAuthorizationThenRefresh(&m_session, m_foregroundRefresh);
    });
}

void AppShell::handleLink(const QString &link)
{
    const QUrl url(link);
    // The web sign-in in progress takes its own callback first.
    if (m_session.services().authentication && m_session.services().authentication->deliverCallback(url))
        return;
    if (url.scheme() == u"torvane" && url.host() == QLatin1String(pushHost)) {
        QVariantMap userInfo;
        for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            userInfo.insert(key, value);
        deliverPush(&m_delegate, userInfo);
        return;
    }
    switch (linkTarget(link, QUrl(m_store.builtInServerAddress()).host())) {
    case LinkTarget::loginCallback: {
        SessionManager *session = &m_session;
        m_store.runAction(QStringLiteral("E-Mail-Anmeldung"), false,
                          [session, url] { return session->handleMobileLoginCallback(url); });
        break;
    }
    case LinkTarget::groupInvitation:
        m_session.handleGroupInvitationURL(url);
        break;
    case LinkTarget::ignored:
        break;
    }
}

} // namespace brevaro
