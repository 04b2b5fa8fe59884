#include "app/AppEnvironment.h"
#include "app/AppShell.h"
#include "app/ScreenRendering.h"
#include "app/SelfTest.h"
#include "api/InMemoryKeychain.h"
#include "app/ScreenCatalog.h"
#include "dashboard/DashboardScreens.h"
#include "platform/audio/AudioInputSelection.h"
#include "platform/audio/QtClipPlayer.h"
#include "platform/audio/RecordPermission.h"
#include "platform/audio/UPowerSource.h"
#include "sleep/SleepAudioFeature.h"
#include "sleep/SleepPageModel.h"
#include "platform/LinkForwarder.h"
#include "platform/LinkMessage.h"
#include "platform/LinkReceiver.h"
#include "healthkit/HealthKitBridge.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/ScreenLockWatcher.h"
#include "session/SessionManager.h"
#include "store/TorvaneStore.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QNetworkInformation>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

Q_IMPORT_QML_PLUGIN(Brevaro_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_SleepPlugin)

namespace {

// The platform services the sign-ins use on this desktop.
std::unique_ptr<brevaro::SessionServices> desktopSessionServices(QSettings &settings)
{
    auto services = std::make_unique<brevaro::SessionServices>();
    // Desktop notifications need no permission of their own: asking is granting.
    services->notificationPermissions = std::make_unique<brevaro::NotificationPermissions>(
        settings, []() -> QCoro::Task<bool> { co_return true; });
    services->deviceTokens = std::make_unique<brevaro::DeviceTokenSource>(settings);
    return services;
}

// `--demo-sign-in`: signs in to the server's demo account once the start-up is over, and quits
// with 0 when the user and the data arrived (1 on failure, 2 when nothing happened in time).
QCoro::Task<void> demoSignIn(QPointer<brevaro::SessionManager> session)
{
    if (!session)
        co_return;
    brevaro::TorvaneStore &store = session->store();
    std::fprintf(stderr, "demo sign-in: start-up done, signing in\n");
    // Through the action runner, as the sign-in screen's demo button does.
    brevaro::SessionManager *manager = session.data();
    QString label = QStringLiteral("Demo-Anmeldung");
    brevaro::TorvaneStore::Operation operation = [manager] { return manager->signInWithDemo(); };
    const bool ran = co_await store.runAction(std::move(label), false, std::move(operation));
    if (!session)
        co_return;
    std::fprintf(stderr, "demo sign-in: %s, loading data\n", ran && store.user() ? "signed in" : "not signed in");
    if (!ran || !store.user()) {
        std::fprintf(stderr, "demo sign-in: %s\n", qPrintable(store.errorMessage().value_or(store.status())));
        QCoreApplication::exit(1);
        co_return;
    }
    try {
        co_await store.refreshData();
    } catch (...) {
        // Judged by what arrived below.
    }
    const bool loaded = store.user().has_value() && store.summary().has_value();
    std::fprintf(stderr, "demo sign-in: %s\n", loaded ? "data loaded" : "no data");
    QCoreApplication::exit(loaded ? 0 : 1);
}

// Whether a Secret Service answers (or can be started) on the session bus.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    return bus.interface()->isServiceRegistered(name).value()
        || bus.interface()->activatableServiceNames().value().contains(name);
}

// The screens whose view-models the features make, each when its page opens.
void registerScreenModels(brevaro::DashboardScreens &dashboard, brevaro::TorvaneStore &store,
                          brevaro::SleepAudioFeature &sleepAudio)
{
    using brevaro::ScreenCatalog;
    const auto dashboardScreen = [&dashboard](QString screen) {
        return [&dashboard, screen](const QString &section, QObject *owner) {
            return dashboard.createModel(screen, section, owner);
        };
    };
    ScreenCatalog::setModelFactory(QStringLiteral("dashboard"), dashboardScreen(QStringLiteral("overview")));
    ScreenCatalog::setModelFactory(QStringLiteral("workouts"), dashboardScreen(QStringLiteral("workouts")));
    for (const char *data : {"data-measurements", "data-routing", "data-connectors"})
        ScreenCatalog::setModelFactory(QString::fromLatin1(data), dashboardScreen(QStringLiteral("data")));
    ScreenCatalog::setModelFactory(QStringLiteral("sleep"), [&store, &sleepAudio](const QString &, QObject *owner) {
        auto *page = new brevaro::SleepPageModel(store, sleepAudio, owner);
        page->refresh();
        return page;
    });
}

QString argumentAfter(const QStringList &arguments, const QString &option, int offset = 1)
{
    const qsizetype index = arguments.indexOf(option);
    return index >= 0 && index + offset < arguments.size() ? arguments.at(index + offset) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool selfTest = brevaro::SelfTest::requested(argc, argv);
    const bool screenshot = std::any_of(argv, argv + argc, [](const char *arg) { return std::strcmp(arg, "--screenshot") == 0; });
    // Both fail on any QML warning, so a broken screen never passes unnoticed.
    if (selfTest || screenshot)
        brevaro::SelfTest::install();
    // Screenshots are taken headless, display or not.
    if (screenshot)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // QApplication rather than QGuiApplication: the charts need the widgets module at run time.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BREVARO_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    const bool signInToDemo = arguments.contains(QStringLiteral("--demo-sign-in"));

    // A second start hands its links to the running instance and ends.
    brevaro::LinkReceiver links;
    const bool interactive = !selfTest && !screenshot && !signInToDemo;
    if (interactive && !links.listen()) {
        bool delivered = false;
        for (const QUrl &link : brevaro::links::linksFromArguments(arguments)) {
            const auto outcome = QCoro::waitFor(brevaro::LinkForwarder::forward(links.serverName(), link));
            delivered = delivered || outcome == brevaro::LinkForwarder::Outcome::delivered;
        }
        if (delivered)
            return 0;
    }

    // Built before any window, destroyed after it; the session manager goes before the store.
    QSettings settings;
    // Without a Secret Service the app still signs in, for as long as it runs.
    const bool keychainReachable = secretServiceReachable();
    std::shared_ptr<brevaro::KeychainBackend> keychain;
    if (!keychainReachable)
        keychain = std::make_shared<brevaro::InMemoryKeychain>();
    brevaro::TorvaneStore store(&settings, keychain);
    if (!keychainReachable) {
        store.setStatus(QStringLiteral("Kein Schlüsselbund erreichbar: Die Anmeldung gilt nur, solange Brevaro "
                                       "läuft."));
    }
    // The health store on this computer; closed while the desktop's screen is locked.
    auto healthStore = std::make_shared<brevaro::HealthStore>();
    brevaro::ScreenLockWatcher screenLock(*healthStore);
    brevaro::HealthKitBridge healthKit(store, healthStore);
    brevaro::SessionManager session(store, desktopSessionServices(settings));
    // The sleep-sound monitor with this computer's microphone, charging state and sound output.
    const std::unique_ptr<brevaro::AudioInput> microphone = brevaro::makeAudioInput();
    brevaro::RecordPermission recordPermission(settings);
    brevaro::UPowerSource power;
    brevaro::QtClipPlayer clipPlayer;
    brevaro::SleepAudioFeature sleepAudio(store, {*microphone, recordPermission, power, clipPlayer});
    brevaro::DashboardScreens dashboard(store, session.services().authentication.get());
    registerScreenModels(dashboard, store, sleepAudio);
    brevaro::AppShell shell(store, session, settings, brevaro::systemClock());
    // The history task needs the network; without a reachability backend it counts as present.
    if (QNetworkInformation::loadDefaultBackend()) {
        shell.scheduler().setNetworkAvailable([] {
            return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
        });
    }
    // Change notices start once the shell takes the store's requests for the history task.
    healthKit.configureHealthKitCallbacks();
    brevaro::AppEnvironment::set(&store, &shell);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    if (screenshot) {
        const QString screen = argumentAfter(arguments, QStringLiteral("--screenshot"));
        const QString file = argumentAfter(arguments, QStringLiteral("--screenshot"), 2);
        brevaro::populateDemoState(store);
        shell.splash()->hide();
        const auto error = brevaro::renderScreen(engine, screen, file);
        if (error) {
            std::fprintf(stderr, "%s\n", qPrintable(*error));
            return 1;
        }
        return brevaro::SelfTest::problemCount() == 0 ? 0 : 1;
    }

    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/Main.qml")));
    if (selfTest) {
        brevaro::SelfTest::finishAfterFirstFrame(engine);
        return app.exec();
    }
    QObject::connect(&links, &brevaro::LinkReceiver::linkReceived, &shell,
                     [&shell](const QUrl &link) { shell.handleLink(link.toString(QUrl::FullyEncoded)); });
    links.receiveArguments(arguments);
    shell.start();
    if (signInToDemo) {
        QObject::connect(&shell, &brevaro::AppShell::started, &app, [&session] { demoSignIn(&session); });
        QTimer::singleShot(std::chrono::seconds(25), &app, [] {
            std::fprintf(stderr, "demo sign-in: timed out\n");
            QCoreApplication::exit(2);
        });
    }
    return app.exec();
}
