#pragma once

#include "app/AppDelegate.h"
#include "app/AppUpdateChecker.h"
#include "healthkitui/HealthKitAuthorizationModel.h"
#include "app/LoginViewModel.h"
#include "app/MainTabModel.h"
#include "app/MoreMenuModel.h"
#include "app/RootViewModel.h"
#include "app/SplashController.h"
#include "platform/healthstore/permission/HealthPermissionModel.h"
#include "ui/AppUpdateSectionModel.h"

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brevaro {

class HealthKitBridge;
class SessionManager;
class TorvaneStore;

// The app object: owns the release check, the delegate and the screens' view-models for the whole
// run, wires the hooks between delegate, store and checker, times the splash, tracks whether the
// window is active, and turns incoming links and pushes into store operations.
class AppShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(brevaro::SplashController *splash READ splash CONSTANT)
    Q_PROPERTY(brevaro::RootViewModel *root READ root CONSTANT)
    Q_PROPERTY(brevaro::LoginViewModel *login READ login CONSTANT)
    Q_PROPERTY(brevaro::MainTabModel *tabs READ tabs CONSTANT)
    Q_PROPERTY(brevaro::MoreMenuModel *more READ more CONSTANT)
    Q_PROPERTY(brevaro::AppUpdateSectionModel *updateSection READ updateSection CONSTANT)
    Q_PROPERTY(brevaro::HealthKitAuthorizationModel *loginHealthKit READ loginHealthKit CONSTANT)
    Q_PROPERTY(brevaro::HealthPermissionModel *healthPermission READ healthPermission NOTIFY healthPermissionChanged)
    Q_PROPERTY(bool showsHealthPermission READ showsHealthPermission NOTIFY healthPermissionChanged)
    Q_PROPERTY(bool showsPrivacyShield READ showsPrivacyShield NOTIFY activityChanged)
    Q_PROPERTY(bool windowShown READ windowShown NOTIFY activityChanged)
    Q_PROPERTY(QString colorScheme READ colorScheme CONSTANT)
    Q_PROPERTY(QString shieldName READ shieldName CONSTANT)
    Q_PROPERTY(QString shieldGlyph READ shieldGlyph CONSTANT)

public:
    static constexpr auto bundleID = "net.quellmark.torvane";
    static constexpr auto pushHost = "push";

    AppShell(TorvaneStore &store, SessionManager &session, QSettings &settings, Clock &clock,
             AppUpdateChecker::CatalogSource catalog = {}, QObject *parent = nullptr);
    ~AppShell() override;

    SplashController *splash() { return &m_splash; }
    RootViewModel *root() { return &m_root; }
    LoginViewModel *login() { return &m_login; }
    MainTabModel *tabs() { return &m_tabs; }
    MoreMenuModel *more() { return &m_more; }
    AppUpdateSectionModel *updateSection() { return &m_updateSection; }
    // The Apple Health section of the sign-in screen (without the sync button).
    HealthKitAuthorizationModel *loginHealthKit() { return &m_loginHealthKit; }
    // The health store's access page, the system dialog's stand-in: the window shows it above
    // everything while the store has a request open. None without the health bridge.
    HealthPermissionModel *healthPermission() const { return m_healthPermission.get(); }
    bool showsHealthPermission() const { return m_healthPermission && m_healthPermission->isActive(); }
    AppUpdateChecker &updates() { return m_updates; }
    AppDelegate &delegate() { return m_delegate; }
    BackgroundTaskScheduler &scheduler() { return m_scheduler; }

    // The window is "active" while shown and not minimised; focus elsewhere does not count.
    bool windowShown() const { return m_windowShown; }
    void setWindowShown(bool shown);
    // The window's QWindow::Visibility: minimised or hidden counts as background.
    Q_INVOKABLE void setWindowVisibility(int visibility);
    bool showsPrivacyShield() const;
    // "dark", "light" or empty (the system decides); from the setting `brevaro-theme`, exact.
    QString colorScheme() const;
    static QString shieldName() { return QStringLiteral("Brevaro ist geschützt"); }
    static QString shieldGlyph();

    // The health bridge: its screens' state, the background tasks' work, the unlock, the sync that a
    // sign-in and a newly joined device start, and its health store's access page. Once, before
    // start().
    void setHealthKit(HealthKitBridge &healthKit);

    // The launch: background tasks, the first release check, the start-up sequence; once the
    // window's first frame is out (at once without a window to wait for).
    void start();
    // A link from outside (command line, the link receiver). Push-injection messages
    // ("torvane://push?kind=…") reach the delegate's data push.
    void handleLink(const QString &link);

signals:
    void activityChanged();
    void healthPermissionChanged();
    // The start-up sequence has ended and the foreground refresh has been started.
    void started();

private:
    void launch();
    void becameActive();
    void startForegroundRefresh();

    TorvaneStore &m_store;
    SessionManager &m_session;
    QSettings &m_settings;
    AppUpdateChecker m_updates;
    BackgroundTaskScheduler m_scheduler;
    AppDelegate m_delegate;
    SplashController m_splash;
    RootViewModel m_root;
    LoginViewModel m_login;
    MainTabModel m_tabs;
    MoreMenuModel m_more;
    AppUpdateSectionModel m_updateSection;
    HealthKitAuthorizationModel m_loginHealthKit;
    std::unique_ptr<HealthPermissionModel> m_healthPermission;
    bool m_windowShown = false;
    // The refresh of every activation (the health bridge's); none without the bridge.
    std::function<QCoro::Task<void>()> m_foregroundRefresh;
};

} // namespace brevaro
