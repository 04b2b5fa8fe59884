/*
 * Starts the watch program in one of three ways: normally, with a local watch-link session and the
 * desktop's media controls; as a self-test that ends after the first frame; or headless with
 * --screenshot, which fills the store with demo data and renders one page to a PNG. The headless
 * case is read from argv before the application object exists, because the platform plugin and the
 * XDG folders must be set in the environment first. The command line parser only confirms that
 * choice afterwards.
 */
#include "BrevaroWatchApp.h"
#include "app/ProgramIdentity.h"
#include "app/QuitOnSignals.h"
#include "app/SelfTest.h"
#include "model/WallClock.h"
#include "narration/MprisNowPlaying.h"
#include "platform/watch/WatchLinkSession.h"
#include "screens/WatchDemoData.h"
#include "ui/AppLocale.h"
#include "ui/AppStyle.h"
#include "ui/ComponentRenderer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

#include <unistd.h>

// Links the statically built QML module of the watch pages, so its types and its files under the
// prefix below are available to both engines.
Q_IMPORT_QML_PLUGIN(Brevaro_WatchPlugin)

namespace {

const QString pagePrefix = QStringLiteral("qrc:/qt/qml/Brevaro/Watch/");

// The pages `--screenshot` renders, and their files.
const QList<QPair<QString, QString>> pages{
    {QStringLiteral("root"), QStringLiteral("WatchRootView.qml")},
    {QStringLiteral("status"), QStringLiteral("WatchStatusPage.qml")},
    {QStringLiteral("training"), QStringLiteral("WatchTrainingPage.qml")},
    {QStringLiteral("targets"), QStringLiteral("WatchTargetsPage.qml")},
    {QStringLiteral("stories"), QStringLiteral("WatchStoriesView.qml")},
};

// Looks up `page` in the table above, renders its component with the demo data and returns the
// exit code: 0 on success, 1 when rendering fails or the self-test recorded problems, and 2 for an
// unknown page name.
int screenshot(brevaro::BrevaroWatchApp &watchApp, const QString &page, const QString &file, const QString &scratch)
{
    // The demo's media files are written to `scratch`, which lies inside the temporary home.
    brevaro::applyWatchDemo(watchApp.store(), brevaro::WallClock().now(), scratch);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    brevaro::ComponentRendering rendering;
    // The watch's 208 × 248 points inside the renderer's margins.
    rendering.size = QSize(240, 280);
    for (const auto &[name, qml] : pages) {
        if (name != page)
            continue;
        rendering.component = QUrl(pagePrefix + qml);
        // The stories page takes the root's stories model and every other page takes the root
        // itself; the casts give both branches of the conditional the same type.
        QObject *model = name == u"stories" ? static_cast<QObject *>(watchApp.viewModel().root()->stories())
                                            : static_cast<QObject *>(watchApp.viewModel().root());
        rendering.properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
        if (const auto error = brevaro::renderComponentToPng(engine, rendering, file)) {
            std::fprintf(stderr, "%s\n", qPrintable(*error));
            return 1;
        }
        // Self-test checks are installed for screenshots too, so any problem noted while loading
        // or drawing turns a written image into a failed run.
        return brevaro::SelfTest::problemCount() == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "Unbekannte Seite: %s (root, status, training, targets, stories)\n", qPrintable(page));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    bool headless = false;
    // A plain scan, since neither QGuiApplication nor the parser can run yet; it catches both
    // "--screenshot seite" and "--screenshot=seite".
    for (int i = 1; i < argc; ++i)
        headless = headless || QByteArray(argv[i]) == "--screenshot" || QByteArray(argv[i]).startsWith("--screenshot=");
    const bool selfTest = brevaro::SelfTest::requested(argc, argv);
    if (selfTest || headless)
        brevaro::SelfTest::install();
    // A screenshot keeps its settings, cache and runtime files in a folder of its own.
    std::optional<QTemporaryDir> home;
    if (headless) {
        // The temporary directory lives until main returns and is removed with it.
        home.emplace();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Each variable points to a subfolder named after it, e.g. XDG_CACHE_HOME to
        // <home>/XDG_CACHE_HOME; only the runtime folder is created here.
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(folder, QFile::encodeName(home->filePath(QString::fromLatin1(folder))));
        QDir().mkpath(home->filePath(QStringLiteral("XDG_RUNTIME_DIR")));
        // Owner-only access, as the XDG base directory rules require of the runtime folder.
        QFile::setPermissions(home->filePath(QStringLiteral("XDG_RUNTIME_DIR")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Without a session bus address, the headless run does not reach the user's desktop bus.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    QGuiApplication app(argc, argv);
    brevaro::quitOnSignals();
    // With the version the release check compares with the catalog's watch build.
    brevaro::identifyProgram(QStringLiteral("BrevaroWatch"));
    // German text, German numbers and dates, the phone's controls.
    brevaro::useAppLocale();
    brevaro::useAppStyle();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brevaro auf der Watch"));
    parser.addHelpOption();
    const QCommandLineOption shot(QStringLiteral("screenshot"),
                                  QStringLiteral("Zeichnet eine Seite (root, status, training, targets, stories) "
                                                 "mit Demo-Daten in eine PNG-Datei."),
                                  QStringLiteral("seite"));
    const QCommandLineOption selfTestOption(QStringLiteral("self-test"),
                                            QStringLiteral("Startet, zeichnet ein Bild und endet."));
    parser.addOption(shot);
    parser.addOption(selfTestOption);
    parser.addPositionalArgument(QStringLiteral("datei"), QStringLiteral("Die PNG-Datei der Seite."));
    // Ends the program on --help or on an unknown option, before anything else starts.
    parser.process(app);

    if (parser.isSet(shot)) {
        // Exactly one positional argument is expected: the PNG path.
        if (parser.positionalArguments().size() != 1) {
            std::fprintf(stderr, "--screenshot braucht eine Seite und eine Datei\n");
            return 2;
        }
        // No watch session and no now-playing display, so only the demo data fills the store.
        brevaro::BrevaroWatchApp watchApp(nullptr, nullptr);
        // `home` is set here, because the same option turned on `headless` above.
        return screenshot(watchApp, parser.value(shot), parser.positionalArguments().constFirst(),
                          home->filePath(QStringLiteral("scratch")));
    }

    using brevaro::WatchLinkSession;
    brevaro::BrevaroWatchApp watchApp(
        WatchLinkSession::local(WatchLinkSession::End::watch, WatchLinkSession::defaultSpoolFolder(WatchLinkSession::End::watch)),
        // The desktop's media controls show the narration and steer it.
        std::make_unique<brevaro::MprisNowPlaying>());
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Queued, so the exit takes effect inside app.exec(), which has not started yet when load()
    // fails.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&watchApp.viewModel())}});
    engine.load(QUrl(pagePrefix + QStringLiteral("WatchMain.qml")));
    if (selfTest)
        brevaro::SelfTest::finishAfterFirstFrame(engine);
    return app.exec();
}
