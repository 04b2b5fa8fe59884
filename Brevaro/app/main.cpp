#include "app/AppShell.h"
#include "app/BrevaroApp.h"
#include "app/DemoSignIn.h"
#include "app/ProgramIdentity.h"
#include "app/QuitOnSignals.h"
#include "app/ScreenRendering.h"
#include "app/SelfTest.h"
#include "app/StartupOptions.h"
#include "platform/LinkForwarder.h"
#include "platform/LinkMessage.h"
#include "platform/LinkReceiver.h"
#include "session/SessionManager.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Brevaro_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_HealthKitUiPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_HealthPermissionPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_SleepPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_CoachPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_TrainingPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_StoriesPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_ProfilePlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_CommunityPlugin)
Q_IMPORT_QML_PLUGIN(Brevaro_NutritionPlugin)

namespace {

using brevaro::StartupOptions;

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Headless runs need a runtime folder; without one Qt falls back to /tmp with a warning, which
// the checks count as a failure.
void ensureRuntimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    const QString folder = QDir::temp().filePath(QStringLiteral("brevaro-runtime-%1").arg(getuid()));
    if (QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

// Once started: signs in to the demo account; a self-test then quits after the first frame with
// its data, and fails when the sign-in did.
QCoro::Task<void> demoSignIn(QPointer<brevaro::SessionManager> session, QQmlApplicationEngine *engine, bool selfTest)
{
    const auto error = co_await brevaro::signInToDemo(session);
    if (error) {
        std::fprintf(stderr, "demo sign-in: %s\n", qPrintable(*error));
        if (selfTest) {
            brevaro::SelfTest::fail(*error);
            QCoreApplication::exit(1);
        }
        co_return;
    }
    std::fprintf(stderr, "demo sign-in: signed in, data loaded\n");
    if (selfTest && engine)
        brevaro::SelfTest::finishAfterFirstFrame(*engine);
}

// `--screenshot`: started and signed in to the demo account, renders one screen and quits.
QCoro::Task<void> takeScreenshot(brevaro::BrevaroApp &brevaroApp, QQmlEngine &engine, brevaro::Screenshot shot)
{
    const auto signInError = co_await brevaro::signInToDemo(&brevaroApp.session());
    if (signInError) {
        std::fprintf(stderr, "%s\n", qPrintable(*signInError));
        QCoreApplication::exit(1);
        co_return;
    }
    brevaroApp.shell().splash()->hide();
    if (const auto error = brevaro::renderScreen(engine, brevaroApp.store(), shot, brevaroApp.shell().healthPermission())) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        QCoreApplication::exit(1);
        co_return;
    }
    QCoreApplication::exit(brevaro::SelfTest::problemCount() == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // Read once before the application exists (the headless modes choose the window system), and
    // again without the options that Qt takes for itself (-platform, -style…).
    const StartupOptions early = brevaro::parseStartupOptions(rawArguments(argc, argv));
    // The checks fail on any QML warning, so a broken screen never passes unnoticed.
    if (early.selfTest || early.headless()) {
        brevaro::SelfTest::install();
        ensureRuntimeFolder();
    }
    // Screenshots are taken headless, display or not, and never listen to a microphone (a machine
    // without a sound server would warn).
    // The demo sign-in of a screenshot must not replace the user's own session: settings, data
    // and secrets of the run stay in a folder of its own (no session bus: no keyring either).
    std::optional<QTemporaryDir> screenshotHome;
    if (early.headless()) {
        screenshotHome.emplace();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!qEnvironmentVariableIsSet("BREVARO_SLEEP_AUDIO"))
            qputenv("BREVARO_SLEEP_AUDIO", "generated");
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(folder, QFile::encodeName(screenshotHome->filePath(QString::fromLatin1(folder))));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Nor do they talk to a running watch program.
        qputenv("BREVARO_WATCH", "off");
    }

    QGuiApplication app(argc, argv);
    brevaro::quitOnSignals();
    const StartupOptions options = brevaro::parseStartupOptions(QCoreApplication::arguments());
    brevaro::identifyProgram(QStringLiteral("Brevaro"));
    if (options.error) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(*options.error), qPrintable(brevaro::startupHelpText()));
        return 2;
    }
    if (options.help || options.version) {
        std::printf("%s", options.help ? qPrintable(brevaro::startupHelpText())
                                       : qPrintable(QStringLiteral("Brevaro %1\n").arg(QCoreApplication::applicationVersion())));
        return 0;
    }
    if (options.listScreens) {
        for (const QString &screen : brevaro::screenshotScreens(options.requireRows))
            std::printf("%s\n", qPrintable(screen));
        return 0;
    }
    const QStringList arguments = QCoreApplication::arguments();

    // A second start hands its links to the running instance and ends.
    brevaro::LinkReceiver links;
    if (options.interactive() && !links.listen()) {
        bool delivered = false;
        for (const QUrl &link : brevaro::links::linksFromArguments(arguments)) {
            const auto outcome = QCoro::waitFor(brevaro::LinkForwarder::forward(links.serverName(), link));
            delivered = delivered || outcome == brevaro::LinkForwarder::Outcome::delivered;
        }
        if (delivered)
            return 0;
    }

    // Built before any window, destroyed after it.
    brevaro::BrevaroApp brevaroApp;
    brevaro::AppShell &shell = brevaroApp.shell();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    if (options.screenshot()) {
        const brevaro::Screenshot shot{options.screenshotScreen, options.screenshotFile, options.requireRows, options.theme};
        QObject::connect(&shell, &brevaro::AppShell::started, &app,
                         [&brevaroApp, &engine, shot] { takeScreenshot(brevaroApp, engine, shot); },
                         Qt::SingleShotConnection);
        brevaroApp.startWhenDrawn();
        shell.start();
        QTimer::singleShot(std::chrono::seconds(45), &app, [] {
            std::fprintf(stderr, "screenshot: timed out\n");
            QCoreApplication::exit(2);
        });
        return app.exec();
    }

    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    // The screens behind the splash, and the first requests, wait for the window's first frame.
    shell.splash()->awaitFirstFrame(engine);
    brevaroApp.startWhenDrawn();
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/Main.qml")));
    // A plain self-test starts as a user's start does and ends after the first frame.
    if (options.selfTest && !options.demoSignIn)
        brevaro::SelfTest::finishAfterFirstFrame(engine);
    if (options.interactive()) {
        QObject::connect(&links, &brevaro::LinkReceiver::linkReceived, &shell,
                         [&shell](const QUrl &link) { shell.handleLink(link.toString(QUrl::FullyEncoded)); });
        links.receiveArguments(arguments);
    }
    if (options.demoSignIn) {
        QPointer<brevaro::SessionManager> session = &brevaroApp.session();
        const bool selfTest = options.selfTest;
        QObject::connect(&shell, &brevaro::AppShell::started, &app,
                         [session, &engine, selfTest] { demoSignIn(session, &engine, selfTest); },
                         Qt::SingleShotConnection);
    }
    shell.start();
    if (options.selfTest && options.demoSignIn) {
        QTimer::singleShot(std::chrono::seconds(45), &app, [] {
            brevaro::SelfTest::fail(QStringLiteral("Die Demo-Anmeldung kam nicht rechtzeitig zum Ende."));
            QCoreApplication::exit(2);
        });
    }
    return app.exec();
}
