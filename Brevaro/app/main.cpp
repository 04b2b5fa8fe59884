#include "app/AppShell.h"
#include "app/BrevaroApp.h"
#include "app/ScreenRendering.h"
#include "app/SelfTest.h"
#include "platform/LinkForwarder.h"
#include "platform/LinkMessage.h"
#include "platform/LinkReceiver.h"
#include "session/SessionManager.h"
#include "store/TorvaneStore.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlApplicationEngine>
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

    // Built before any window, destroyed after it.
    brevaro::BrevaroApp brevaroApp;
    brevaro::TorvaneStore &store = brevaroApp.store();
    brevaro::AppShell &shell = brevaroApp.shell();
    brevaro::SessionManager &session = brevaroApp.session();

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
