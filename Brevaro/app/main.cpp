#include "app/SelfTest.h"
#include "healthkit/HealthKitBridge.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/ScreenLockWatcher.h"
#include "session/SessionManager.h"
#include "store/TorvaneStore.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QUrl>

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

// The start-up sequence: the stored session from the keychain, then the session check.
QCoro::Task<void> startSession(QPointer<brevaro::SessionManager> session)
{
    co_await session->store().restoreStoredSession();
    if (!session)
        co_return;
    co_await session->bootstrapSession();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool selfTest = brevaro::SelfTest::requested(argc, argv);
    if (selfTest)
        brevaro::SelfTest::install();

    // QApplication rather than QGuiApplication: the charts need the widgets module at run time.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellmark.net"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevaro"));

    // Built before any window, destroyed after it; the session manager goes before the store.
    QSettings settings;
    brevaro::TorvaneStore store(&settings);
    // The health store on this computer; closed while the desktop's screen is locked.
    auto healthStore = std::make_shared<brevaro::HealthStore>();
    brevaro::ScreenLockWatcher screenLock(*healthStore);
    brevaro::HealthKitBridge healthKit(store, healthStore);
    healthKit.configureHealthKitCallbacks();
    brevaro::SessionManager session(store, desktopSessionServices(settings));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Brevaro/App/qml/Main.qml")));
    if (selfTest)
        brevaro::SelfTest::finishAfterFirstFrame(engine);
    else
        startSession(&session);
    return app.exec();
}
