/*
 * Tests the signed-in shell's rules without its QML, mostly on a ManualClock that the tests move
 * by hand and then let the event loop run. They cover the splash and first-frame timing, link
 * routing, tab memory, the "Mehr" menu rows, the order of prompts and alerts, the sign-in rows,
 * browser waits, background tasks, data pushes, the HealthKit section, theme resolution and the
 * menu symbols. Three fixtures are shared. HealthKit puts the real bridge over a health store in a
 * temporary folder. Shell builds the RootViewModel over a signed-in session with an update checker
 * whose catalog offers release 1.1, build 4. Scheduling ties the task scheduler and its wall clock
 * to a manual clock.
 */
#include "app/AppDelegate.h"
#include "app/AppShell.h"
#include "app/AppUpdateChecker.h"
#include "healthkitui/HealthKitAuthorizationModel.h"
#include "app/LinkRouting.h"
#include "app/LoginViewModel.h"
#include "app/MainTabModel.h"
#include "app/MoreMenuModel.h"
#include "app/RootViewModel.h"
#include "app/ScreenCatalog.h"
#include "app/SplashController.h"
#include "support/SessionFixture.h"
#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "healthkit/HealthKitBridge.h"
#include "dashboard/ConnectorFlows.h"
#include "dashboard/ConnectorsViewModel.h"
#include "platform/AuthenticationSession.h"
#include "ui/AppColors.h"
#include "ui/AppStyle.h"
#include "ui/Symbols.h"

#include "async/Errors.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>
#include <QUrlQuery>
#include <QWindow>
#include <QTest>

namespace brevaro::test {

namespace {

// The identifier listDevices stores as this device's identifier and lists as the only known
// device, so the master flag passed there decides whether this device is the master.
const QString thisDevice = QStringLiteral("d-this");

// The real health bridge on a health store in a temporary folder, handed `session` and the scripted
// features of `features`; this device is the master or not.
struct HealthKit
{
    // health is declared before bridge, so the health store exists when the bridge is built from
    // it; swapping the two members would hand the bridge a store that is not yet constructed.
    HealthKit(TorvaneStore &store, ScriptedFeatures &features, SessionHooks &session)
        : bridge(store, health.store, scriptedCollaborators(features, session))
    {
    }
    // On the session of `f`, which asks this bridge for the device's identifier.
    explicit HealthKit(SessionFixture &f)
        : HealthKit(*f.store, *f.features, f.session->hooks())
    {
        // The bridge is handed to the session only after it is fully constructed.
        f.session->useHealthKit(&bridge);
    }
    // A StoreFixture has no session object, so the session hooks come from the scripted features
    // for that store.
    explicit HealthKit(StoreFixture &f)
        : HealthKit(*f.store, *f.features, f.features->sessionFeature(*f.store))
    {
    }

    // loaded defaults to true; healthKitSection passes false to show the section before the device
    // list has arrived.
    void listDevices(TorvaneStore &store, bool master, bool loaded = true)
    {
        store.setHealthKitDeviceID(thisDevice);
        bridge.state().setHealthKitDevices({HealthKitDevice{thisDevice, QStringLiteral("Laptop"), master, {}}});
        bridge.state().setHealthKitDevicesLoaded(loaded);
    }

    HealthStoreFixture health;
    HealthKitBridge bridge;
};

// The title and detail are made from the kind: "b" gives "b title" and "b detail". A decision of
// nullopt or of an empty string leaves the consent open, as consentOrder shows. required=false
// marks it optional.
ConsentStatus consent(const QString &kind, std::optional<QString> decision, bool required = true)
{
    return ConsentStatus{kind, kind + QStringLiteral(" title"), kind + QStringLiteral(" detail"), decision,
                         std::nullopt, required};
}

// The window's view-models over a signed-in store, with a checker whose catalog never loads.
struct Shell
{
    // f is the first member, so its store and its server address exist when the checker is built.
    // The catalog is only read when a test awaits checkForUpdates, and alertPriority expects its
    // 1.1, build 4 release in the texts.
    Shell()
        : updates(QStringLiteral("net.quellmark.torvane"), QStringLiteral("1.0"), QStringLiteral("1"),
                  QStringLiteral("ios"), QUrl(f.store->builtInServerAddress()),
                  []() -> QCoro::Task<AppleAppReleaseCatalog> {
                      AppleAppReleaseCatalog catalog;
                      catalog.releases.push_back({QStringLiteral("ios"), QStringLiteral("net.quellmark.torvane"),
                                                  QStringLiteral("1.1"), QStringLiteral("4")});
                      co_return catalog;
                  })
        , root(*f.store, updates, clock)
        , healthKit(f)
    {
        // root is built before healthKit, so the bridge is attached in the body. Opened URLs are
        // recorded rather than shown. Consent prompts are switched on, because consentOrder shows
        // they stay hidden while they are off.
        root.setHealthKit(&healthKit.bridge);
        root.setOpenURL([this](const QUrl &url) { opened << url; });
        root.setConsentPromptsEnabled(true);
    }

    SessionFixture f;
    ManualClock clock;
    AppUpdateChecker updates;
    RootViewModel root;
    HealthKit healthKit;
    QList<QUrl> opened;
};

} // namespace

class TestShellRules : public QObject
{
    Q_OBJECT

private slots:
    void splashTiming_data();
    void splashTiming();
    void workWaitsForTheFirstFrame();
    void links_data();
    void links();
    void tabSelection_data();
    void tabSelection();
    void morePageAddresses_data();
    void morePageAddresses();
    void screenTitles_data();
    void screenTitles();
    void administrationRowFollowsTheRole();
    void linksWithoutAProgram_data();
    void linksWithoutAProgram();
    void menuIconsFollowTheTheme();
    void consentOrder();
    void healthKitPrompt_data();
    void healthKitPrompt();
    void healthKitAnswerAsksAfterAPause();
    void alertPriority();
    void signInRows_data();
    void signInRows();
    void webSignInWaitEndsOnTheSignInScreen();
    void connectorWaitEndsOnTheBusyOverlay();
    void backgroundTasks();
    void historyTaskReschedulesWhenNotDone();
    void dueDatesLeaveTheSettingsFileAlone();
    void sideStoreWaitsForTheFirstFrame();
    void historyTaskRunsTheHealthKitWork();
    void taskBudgetStopsTheWork();
    void dataPush_data();
    void dataPush();
    void healthKitSection_data();
    void healthKitSection();
    void healthKitMasterSection();
    void shieldThemeAndPushMessages();
    void systemThemeFollowsTheDesktop();
    void everySymbolIsAGlyph();
};

// From these rows: the splash stays at least 900 ms and at most 6000 ms, while the refresh waits
// for the check itself. A 200 ms check hides the splash and refreshes at 900 ms; a 10000 ms check
// hides it at 6000 ms but refreshes at 10000 ms.
void TestShellRules::splashTiming_data()
{
    QTest::addColumn<int>("checkMs");
    QTest::addColumn<int>("hiddenAtMs");
    QTest::addColumn<int>("refreshAtMs");
    QTest::newRow("quick check") << 200 << 900 << 900;
    QTest::newRow("three seconds") << 3000 << 3000 << 3000;
    QTest::newRow("slow check") << 10000 << 6000 << 10000;
}

void TestShellRules::splashTiming()
{
    QFETCH(int, checkMs);
    QFETCH(int, hiddenAtMs);
    QFETCH(int, refreshAtMs);
    ManualClock clock;
    const auto start = clock.now();
    SplashController splash(clock);
    std::optional<std::chrono::milliseconds> hiddenAt;
    std::optional<std::chrono::milliseconds> refreshAt;
    const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start); };
    // Each change of showsSplash overwrites hiddenAt, so the last change is the one compared.
    connect(&splash, &SplashController::showsSplashChanged, this, [&] { hiddenAt = elapsed(); });
    QCoro::Task<void> sequence = splash.run(
        [&clock, checkMs]() -> QCoro::Task<void> { co_await clock.sleepFor(std::chrono::milliseconds(checkMs), {}); },
        [&] { refreshAt = elapsed(); });
    // The clock moves in 100 ms steps with the event loop run after each step, so the check's
    // sleep and the splash's timers resume as time passes. Every expected time is therefore a
    // multiple of 100.
    for (int ms = 0; ms < 12000; ms += 100) {
        clock.advance(100ms);
        QCoreApplication::processEvents();
    }
    // The whole sequence must have finished before its recorded times are read.
    awaitTask(std::move(sequence));
    QVERIFY(hiddenAt);
    QCOMPARE(hiddenAt->count(), hiddenAtMs);
    QVERIFY(refreshAt);
    QCOMPARE(refreshAt->count(), refreshAtMs);
    QVERIFY(!splash.showsSplash());
}

// What would hold the window's first frame up (the first requests, the screens behind the splash)
// waits for that frame; without a window on its way it runs at once.
void TestShellRules::workWaitsForTheFirstFrame()
{
    ManualClock clock;
    int ran = 0;
    SplashController headless(clock);
    // With no window awaited, work handed to whenDrawn runs at once, during the call.
    headless.whenDrawn(this, [&] { ++ran; });
    QCOMPARE(ran, 1);
    QVERIFY(headless.drawn());

    SplashController splash(clock);
    QQmlApplicationEngine engine;
    // The wait starts before the window loads, so both callbacks, the one before loading and the
    // one after, are held: ran stays at 1 until a real frame is drawn.
    splash.awaitFirstFrame(engine);
    splash.whenDrawn(this, [&] { ++ran; });
    engine.loadData("import QtQuick\nWindow { width: 40; height: 40; visible: true }");
    splash.whenDrawn(this, [&] { ++ran; });
    QCOMPARE(ran, 1);
    QVERIFY(!splash.drawn());
    // QTRY waits for the rendered frame. Both held callbacks then run, giving 3, and later calls
    // run at once, giving 4.
    QTRY_VERIFY(splash.drawn());
    QCOMPARE(ran, 3);
    splash.whenDrawn(this, [&] { ++ran; });
    QCOMPARE(ran, 4);

    // A window that never draws (started hidden) holds the work only as long as the splash shows.
    SplashController hidden(clock);
    QQmlApplicationEngine hiddenEngine;
    hidden.awaitFirstFrame(hiddenEngine);
    hiddenEngine.loadData("import QtQuick\nWindow { width: 40; height: 40; visible: false }");
    hidden.whenDrawn(this, [&] { ++ran; });
    QCoreApplication::processEvents();
    QCOMPARE(ran, 4);
    hidden.hide();
    // hide() releases the held work once; a second hide() runs nothing again.
    QCOMPARE(ran, 5);
    hidden.hide();
    QCOMPARE(ran, 5);

    // Nor for longer than the wait's limit while its splash stays.
    SplashController unseen(clock);
    QQmlApplicationEngine unseenEngine;
    unseen.awaitFirstFrame(unseenEngine);
    unseenEngine.loadData("import QtQuick\nWindow { width: 40; height: 40; visible: false }");
    unseen.whenDrawn(this, [&] { ++ran; });
    // One millisecond short of frameWaitLimit nothing runs. The last millisecond releases the work
    // even though no frame came, and the splash still shows. QTRY is used because the release
    // arrives through the event loop.
    clock.advance(SplashController::frameWaitLimit - 1ms);
    QCoreApplication::processEvents();
    QCOMPARE(ran, 5);
    QVERIFY(!unseen.drawn());
    clock.advance(1ms);
    QTRY_COMPARE(ran, 6);
    QVERIFY(unseen.drawn());
    QVERIFY(unseen.showsSplash());
}

void TestShellRules::links_data()
{
    // From these rows: scheme, host and path are matched case-sensitively; group links need https
    // and the exact path with no trailing slash; a query or a fragment is allowed; anything else
    // is ignored.
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("target");
    const int ignored = int(LinkTarget::ignored);
    const int login = int(LinkTarget::loginCallback);
    const int group = int(LinkTarget::groupInvitation);
    QTest::newRow("custom scheme") << "torvane://auth?code=abc&state=x" << login;
    QTest::newRow("custom scheme, path") << "torvane://auth/callback" << login;
    QTest::newRow("custom scheme upper case") << "TORVANE://auth?code=abc" << ignored;
    QTest::newRow("custom host upper case") << "torvane://Auth?code=abc" << ignored;
    QTest::newRow("custom other host") << "torvane://login?code=abc" << ignored;
    QTest::newRow("no host") << "torvane:auth" << ignored;
    QTest::newRow("callback link") << "https://brevaro.example/auth/mobile/callback?code=1" << login;
    QTest::newRow("group link with fragment") << "https://brevaro.example/groups/join?token=t#x" << group;
    QTest::newRow("group trailing slash") << "https://brevaro.example/groups/join/" << ignored;
    QTest::newRow("group plain http") << "http://brevaro.example/groups/join" << ignored;
    QTest::newRow("group other host") << "https://other.example/groups/join" << ignored;
    QTest::newRow("group host upper case") << "https://Brevaro.example/groups/join" << ignored;
    QTest::newRow("path case") << "https://brevaro.example/Groups/join" << ignored;
    QTest::newRow("other path") << "https://brevaro.example/settings" << ignored;
    QTest::newRow("not a link") << "groups/join" << ignored;
}

void TestShellRules::links()
{
    QFETCH(QString, link);
    QFETCH(int, target);
    // The host passed here is the one the https rows are matched against.
    QCOMPARE(int(linkTarget(link, QStringLiteral("brevaro.example"))), target);
}

void TestShellRules::tabSelection_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QVariant>("afterwards");
    // From these rows: with nothing stored, "dashboard" is chosen and nothing is written. A known
    // tab is kept. An empty value, a screen that is not a tab, or a tab in the wrong letter case
    // falls back to "more", and that fallback is written back.
    QTest::newRow("first start") << QVariant() << "dashboard" << QVariant();
    QTest::newRow("known tab") << QVariant(QStringLiteral("coach")) << "coach" << QVariant(QStringLiteral("coach"));
    QTest::newRow("empty") << QVariant(QString()) << "more" << QVariant(QStringLiteral("more"));
    QTest::newRow("screen that is no tab") << QVariant(QStringLiteral("sleep")) << "more" << QVariant(QStringLiteral("more"));
    QTest::newRow("letter case") << QVariant(QStringLiteral("Dashboard")) << "more" << QVariant(QStringLiteral("more"));
}

void TestShellRules::tabSelection()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, selected);
    QFETCH(QVariant, afterwards);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    if (stored.isValid())
        settings.setValue(QStringLiteral("selectedTab"), stored);
    MainTabModel tabs(settings);
    tabs.normalizeSelection();
    QCOMPARE(tabs.selection(), selected);
    QCOMPARE(settings.value(QStringLiteral("selectedTab")), afterwards);
    // Selecting index 1 stores "fitness", so the selection is saved under its tag, not its index.
    tabs.setSelectedIndex(1);
    QCOMPARE(settings.value(QStringLiteral("selectedTab")).toString(), QStringLiteral("fitness"));
}

void TestShellRules::morePageAddresses_data()
{
    QTest::addColumn<QString>("serverURL");
    QTest::addColumn<QString>("expected");
    // Trailing slashes collapse to one, a base path is kept, and an unparsable or empty address
    // falls back to the built-in one.
    QTest::newRow("plain") << "https://brevaro.example" << "https://brevaro.example/support";
    QTest::newRow("trailing slashes") << "https://brevaro.example///" << "https://brevaro.example/support";
    QTest::newRow("with a path") << "https://brevaro.example/app/" << "https://brevaro.example/app/support";
    QTest::newRow("unparsable") << "not an address" << "https://built.example/support";
    QTest::newRow("empty") << "" << "https://built.example/support";
}

// The titles the screens' bars carry (the tab bar and the menu keep their shorter labels).
void TestShellRules::screenTitles_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::newRow("coach") << "coach" << "Health Coach";
    QTest::newRow("community") << "community" << "Community";
    QTest::newRow("fitness") << "fitness" << "Fitness & Ranglisten";
    QTest::newRow("training") << "training" << "Training";
    QTest::newRow("overview") << "dashboard" << "Übersicht";
}

void TestShellRules::screenTitles()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    const ScreenEntry *entry = findScreen(id);
    QVERIFY(entry);
    // Catalog titles are stored as UTF-16, hence fromUtf16.
    QCOMPARE(QString::fromUtf16(entry->title), title);
}

void TestShellRules::morePageAddresses()
{
    QFETCH(QString, serverURL);
    QFETCH(QString, expected);
    QCOMPARE(MoreMenuModel::pageURL(serverURL, QStringLiteral("https://built.example"), QStringLiteral("support")),
             QUrl(expected));
}

// A link that nothing on this computer opens says so, naming what is missing.
void TestShellRules::linksWithoutAProgram_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message"); // empty: nothing reported
    // The opener stub reports whether something opened the link. On false, the store's error names
    // what is missing: a browser for a web address, a PDF viewer for a local PDF, which is named
    // by its path.
    QTest::newRow("browser there") << QUrl(QStringLiteral("https://brevaro.example/support")) << true << "";
    QTest::newRow("no browser") << QUrl(QStringLiteral("https://brevaro.example/support")) << false
                                << "Es ist kein Browser eingerichtet, der diesen Link öffnen kann: https://brevaro.example/support";
    QTest::newRow("no PDF viewer") << QUrl::fromLocalFile(QStringLiteral("/tmp/urkunde.pdf")) << false
                                   << "Es ist kein PDF-Betrachter eingerichtet, der diese Datei öffnen kann: /tmp/urkunde.pdf";
}

void TestShellRules::linksWithoutAProgram()
{
    QFETCH(QUrl, url);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    StoreFixture f;
    MoreMenuModel menu(*f.store, f.store->builtInServerAddress());
    QUrl asked;
    menu.setLinkOpener([&](const QUrl &u) {
        asked = u;
        return opens;
    });
    menu.openExternal(url);
    QCOMPARE(asked, url);
    // An empty message column means the store's error stays unset.
    QCOMPARE(f.store->errorMessage(), message.isEmpty() ? std::nullopt : std::optional(message));
}

void TestShellRules::administrationRowFollowsTheRole()
{
    StoreFixture f;
    MoreMenuModel menu(*f.store, f.store->builtInServerAddress());
    const auto accountRows = [&] {
        QStringList texts;
        for (const MoreMenuRow &row : menu.rows()) {
            if (row.section == u"Konto")
                texts << row.label;
        }
        return texts;
    };
    // The tester watches the rows model for the whole test and fails it on any inconsistent model
    // signal.
    QAbstractItemModelTester tester(menu.rowsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSet<QString> sections;
    for (const MoreMenuRow &row : menu.rows())
        sections << row.section;
    // Four sections and fifteen rows for a plain user; the "Konto" section lists its rows in menu
    // order.
    QCOMPARE(sections.size(), 4);
    QCOMPARE(accountRows(), (QStringList{"Profil & Datenschutz", "Architektur"}));
    QCOMPARE(menu.rowsModel()->rowCount(), 15);
    QSignalSpy changed(menu.rowsModel(), &QAbstractItemModel::modelReset);
    TorvaneUser admin = testUser();
    admin.role = QStringLiteral("admin");
    // Becoming "admin" resets the model once and adds Administration between the two account rows,
    // giving 16 rows.
    f.store->setUser(admin);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(accountRows(), (QStringList{"Profil & Datenschutz", "Administration", "Architektur"}));
    QCOMPARE(menu.rowsModel()->rowCount(), 16);
    // "Admin" removes the row again, so the role is compared case-sensitively.
    admin.role = QStringLiteral("Admin");
    f.store->setUser(admin);
    QCOMPARE(accountRows(), (QStringList{"Profil & Datenschutz", "Architektur"}));
    // Every row has a real symbol.
    for (const MoreMenuRow &row : menu.rows())
        QVERIFY(!row.glyph.isEmpty());
}

// The grey icons of the menu take the new theme's colour without the menu being made again.
void TestShellRules::menuIconsFollowTheTheme()
{
    StoreFixture f;
    MoreMenuModel menu(*f.store, f.store->builtInServerAddress());
    QAbstractItemModel *rows = menu.rowsModel();
    // Roles are looked up by name on each call, so the check does not depend on role numbers.
    const int iconColor = rows->roleNames().key("iconColor");
    const auto architecture = [&] {
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, 0).data(rows->roleNames().key("label")).toString() == u"Architektur")
                return rows->index(row, 0).data(iconColor).toString();
        }
        return QString();
    };
    // The same menu instance is read under both themes; each time its icon colour must equal that
    // theme's secondary text colour.
    for (const ColorTheme theme : {ColorTheme::dark, ColorTheme::light}) {
        AppColors::setTheme(theme);
        QCOMPARE(architecture(), AppColors::secondaryText().name());
    }
}

void TestShellRules::consentOrder()
{
    Shell s;
    s.f.signIn();
    // Consents are prompted in list order. "a" is decided, so "b" with an empty decision is asked
    // first, with the note for a required consent.
    s.f.store->setConsents({consent("a", QStringLiteral("accepted")), consent("b", QString()),
                            consent("c", std::nullopt, false)});
    QCOMPARE(s.root.promptId(), QStringLiteral("server:b"));
    QCOMPARE(s.root.promptNote(), QStringLiteral("Du kannst ablehnen und die Entscheidung später im Profil ändern."));
    // Once "b" is declined, the optional "c" comes next, with the optional note.
    s.f.store->setConsents({consent("a", QStringLiteral("accepted")), consent("b", QStringLiteral("declined")),
                            consent("c", std::nullopt, false)});
    QCOMPARE(s.root.promptId(), QStringLiteral("server:c"));
    QCOMPARE(s.root.promptNote(), QStringLiteral("Diese Funktion ist optional."));
    QCOMPARE(s.root.promptNavigationTitle(), QStringLiteral("Einwilligung"));

    // Not while the splash shows, never in a demo session, never signed out.
    s.root.setConsentPromptsEnabled(false);
    QVERIFY(s.root.promptId().isEmpty());
    s.root.setConsentPromptsEnabled(true);
    s.f.store->setIsDemoSession(true);
    QVERIFY(s.root.promptId().isEmpty());
    s.f.store->setIsDemoSession(false);
    s.f.store->setUser(std::nullopt);
    QVERIFY(s.root.promptId().isEmpty());

    // The answer goes to the server as a blocking action; a second answer meanwhile is dropped.
    s.f.signIn();
    // PUT and POST are both served and delayed by 200 ms, so the store is still busy when the
    // second answer arrives, whichever method the answer uses.
    s.f.server.on("PUT", QStringLiteral("api/v1/consents/c"), FakeAnswer::json(200, "{}").after(200ms));
    s.f.server.on("POST", QStringLiteral("api/v1/consents/c"), FakeAnswer::json(200, "{}").after(200ms));
    s.f.serveRefresh();
    s.root.decide(true);
    QVERIFY(s.f.store->isBusy());
    QVERIFY(s.root.showsBusyOverlay());
    // This answer arrives while the first is under way; the request count below shows it is
    // dropped.
    s.root.decide(false);
    QVERIFY(QTest::qWaitFor([&] { return !s.f.store->isBusy(); }, 5000));
    int decisions = 0;
    // Every request for consent "c" counts, whatever its method.
    for (const RecordedRequest &request : s.f.server.requests())
        decisions += request.path.endsWith(u"consents/c") ? 1 : 0;
    QCOMPARE(decisions, 1);
}

void TestShellRules::healthKitPrompt_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("prompts");
    // Only the master device with access not yet determined prompts; every other access state
    // stays silent.
    QTest::newRow("master, undetermined") << true << "notDetermined" << true;
    QTest::newRow("not the master") << false << "notDetermined" << false;
    for (const char *state : {"checking", "unavailable", "authorized", "partiallyAuthorized", "denied"})
        QTest::newRow(state) << true << state << false;
}

void TestShellRules::healthKitPrompt()
{
    QFETCH(bool, master);
    QFETCH(QString, access);
    QFETCH(bool, prompts);
    Shell s;
    s.f.signIn();
    s.healthKit.listDevices(*s.f.store, master);
    HealthKitAccessState state{};
    // Boost.Describe parses the row's name into the enum; an unknown name fails the row here.
    QVERIFY(boost::describe::enum_from_string(access.toLatin1().constData(), state));
    s.healthKit.bridge.state().setHealthKitAccess(state);
    QCOMPARE(s.root.promptId(), prompts ? QStringLiteral("local:healthkit") : QString());
    // Server consents come first in any case.
    s.f.store->setConsents({consent("a", std::nullopt)});
    QCOMPARE(s.root.promptId(), QStringLiteral("server:a"));
}

void TestShellRules::healthKitAnswerAsksAfterAPause()
{
    Shell s;
    s.f.signIn();
    s.healthKit.listDevices(*s.f.store, true);
    s.healthKit.bridge.state().setHealthKitAccess(HealthKitAccessState::notDetermined);
    int requests = 0;
    s.root.setHealthKitAuthorizationRequest([&] { ++requests; });
    QCOMPARE(s.root.promptTitle(), QStringLiteral("Apple Health lokal freigeben"));
    s.root.decide(true);
    QVERIFY(s.root.promptId().isEmpty());
    // The answer is remembered per user, under a key carrying the user's identifier.
    QVERIFY(s.f.settings->value(QStringLiteral("brevaro.healthkit-consent-asked.user-1")).toBool());
    // The system request follows the answer after 700 ms: it has not run at 699 ms and has run at
    // 700 ms.
    s.clock.advance(699ms);
    QCoreApplication::processEvents();
    QCOMPARE(requests, 0);
    s.clock.advance(1ms);
    QTRY_COMPARE(requests, 1);
    // Another user of the same device is asked once for themselves.
    s.f.store->setUser(testUser(QStringLiteral("user-2")));
    // user-2 has no remembered answer, so the prompt comes back for them.
    QCOMPARE(s.root.promptId(), QStringLiteral("local:healthkit"));
}

void TestShellRules::alertPriority()
{
    Shell s;
    s.f.signIn();
    // Awaiting the check loads the Shell's catalog, whose 1.1, build 4 release makes the alert and
    // the banner.
    awaitTask(s.updates.checkForUpdates(false));
    QCOMPARE(s.root.alertKind(), QStringLiteral("update"));
    QCOMPARE(s.root.alertTitle(), QStringLiteral("Aktualisierung verfügbar"));
    QCOMPARE(s.root.alertMessage(),
             QStringLiteral("Brevaro 1.1 (Build 4) ist verfügbar. Möchtest du die neue Version installieren?"));
    QCOMPARE(s.root.updateBannerText(), QStringLiteral("Update verfügbar · Build 4"));

    // An error comes first; the offer waits for it, for a due consent, an action and activity.
    s.f.store->setErrorMessage(QStringLiteral("Kaputt"));
    QCOMPARE(s.root.alertKind(), QStringLiteral("error"));
    QCOMPARE(s.root.alertTitle(), QStringLiteral("Brevaro"));
    QCOMPARE(s.root.alertMessage(), QStringLiteral("Kaputt"));
    // Acknowledging clears the store's error, which lets the update offer show again later.
    s.root.acknowledgeError();
    QVERIFY(!s.f.store->errorMessage());
    // Each of these holds the offer back on its own: a due consent, an inactive scene, a busy
    // store, and prompts switched off, which also hides the banner.
    s.f.store->setConsents({consent("a", std::nullopt)});
    QVERIFY(s.root.alertKind().isEmpty());
    s.f.store->setConsents({});
    s.root.setSceneActive(false);
    QVERIFY(s.root.alertKind().isEmpty());
    s.root.setSceneActive(true);
    s.f.store->setIsBusy(true);
    QVERIFY(s.root.alertKind().isEmpty());
    s.f.store->setIsBusy(false);
    s.root.setConsentPromptsEnabled(false);
    QVERIFY(s.root.alertKind().isEmpty());
    QVERIFY(!s.root.showsUpdateBanner());
    s.root.setConsentPromptsEnabled(true);

    // "Später" puts the release off; the banner stays and opens the page without dismissing.
    s.root.postponeUpdate();
    QVERIFY(s.root.alertKind().isEmpty());
    QVERIFY(s.root.showsUpdateBanner());
    s.root.openDownloadPage();
    QCOMPARE(s.opened.size(), 1);
    // A check with true brings the postponed offer back; installing opens the page a second time
    // and clears the alert.
    awaitTask(s.updates.checkForUpdates(true));
    QCOMPARE(s.root.alertKind(), QStringLiteral("update"));
    s.root.installUpdate();
    QCOMPARE(s.opened.size(), 2);
    QVERIFY(s.root.alertKind().isEmpty());

    // The loading indicator needs a user; the HealthKit notice does not.
    s.f.store->setActiveDataLoads({QUuid::createUuid()});
    QVERIFY(s.root.showsLoadingIndicator());
    s.f.store->setUser(std::nullopt);
    QVERIFY(!s.root.showsLoadingIndicator());
}

void TestShellRules::signInRows_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("rows");
    // From these rows: a provider shows only when it is both enabled and configured, registration
    // alone shows nothing, and demo shows because demo mode is made available below. The expected
    // order is that of the list built from the view-model.
    QTest::newRow("no configuration") << QStringList{"none"} << QStringList{"demo"};
    QTest::newRow("enabled but not configured")
        << QStringList{"microsoftLoginEnabled", "appleLoginEnabled", "appleWebConfigured", "googleLoginEnabled",
                       "passkeyLoginEnabled", "magicLinkEnabled"}
        << QStringList{"demo"};
    QTest::newRow("all configured")
        << QStringList{"microsoftLoginEnabled", "microsoftConfigured", "appleLoginEnabled", "appleNativeConfigured",
                       "googleLoginEnabled", "googleConfigured", "passkeyLoginEnabled", "passkeyConfigured",
                       "magicLinkEnabled", "magicLinkConfigured", "passwordLoginEnabled",
                       "passwordRegistrationEnabled"}
        << QStringList{"microsoft", "apple", "google", "passkey", "magic", "password", "mode", "demo"};
    QTest::newRow("registration without password login")
        << QStringList{"passwordRegistrationEnabled"} << QStringList{"demo"};
}

void TestShellRules::signInRows()
{
    QFETCH(QStringList, flags);
    QFETCH(QStringList, rows);
    SessionFixture f;
    f.store->setDemoModeAvailable(true);
    if (flags != QStringList{"none"}) {
        QVariantMap map;
        for (const QString &flag : flags)
            map.insert(flag, true);
        PublicAuthConfig config;
        // Every public bool member of PublicAuthConfig is set from the map by its exact member
        // name; a flag absent from the map stays false, and members of other types keep their
        // defaults.
        boost::mp11::mp_for_each<boost::describe::describe_members<PublicAuthConfig, boost::describe::mod_public>>(
            [&](auto member) {
                if constexpr (std::is_same_v<std::decay_t<decltype(config.*member.pointer)>, bool>)
                    config.*member.pointer = map.value(QString::fromLatin1(member.name)).toBool();
            });
        f.store->setAuthConfig(config);
    }
    LoginViewModel login(*f.store, *f.session);
    QStringList shown;
    const QList<std::pair<QString, bool>> all{{"microsoft", login.showsMicrosoft()}, {"apple", login.showsApple()},
                                              {"google", login.showsGoogle()},       {"passkey", login.showsPasskey()},
                                              {"magic", login.showsMagicLink()},     {"password", login.showsPassword()},
                                              {"mode", login.showsModeButton()},     {"demo", login.showsDemo()}};
    for (const auto &[name, visible] : all) {
        if (visible)
            shown << name;
    }
    QCOMPARE(shown, rows);

    // The two e-mail fields are one value; the mode keeps every field.
    login.setEmail(QStringLiteral("a@b.example"));
    login.setPassword(QStringLiteral("pw"));
    login.setDisplayName(QStringLiteral("Anna"));
    // Toggling twice returns to password sign-in, and the email and the display name survive both
    // switches.
    login.toggleMode();
    QCOMPARE(login.primaryButtonText(), QStringLiteral("Konto erstellen"));
    login.toggleMode();
    QCOMPARE(login.primaryButtonText(), QStringLiteral("Mit Passwort anmelden"));
    QCOMPARE(login.email(), QStringLiteral("a@b.example"));
    QCOMPARE(login.displayName(), QStringLiteral("Anna"));
}

namespace {

// The shell's scheduler on a manual clock; the wall clock moves with it.
struct Scheduling
{
    // dir, settings and clock are declared before scheduler and delegate, so the settings file and
    // the clock exist when the scheduler is built from them.
    Scheduling()
        : settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat)
        , scheduler(settings, clock)
        , delegate(scheduler)
    {
        scheduler.setWallClock([this] { return wallTime(); });
    }

    QDateTime wallTime() const
    {
        // Wall time is start plus the manual clock's elapsed time: 90 s on the clock reads as
        // start + 90 s.
        return start.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - origin).count());
    }
    // Moves time on in poll steps, so due tasks launch as they would.
    void pass(std::chrono::seconds span)
    {
        // Time moves in pollInterval steps, the last step shorter when span is not a multiple of
        // it, with the event loop run after each step so the scheduler's polls run as they would.
        for (auto left = std::chrono::milliseconds(span); left > 0ms; left -= BackgroundTaskScheduler::pollInterval) {
            clock.advance(std::min<std::chrono::milliseconds>(left, BackgroundTaskScheduler::pollInterval));
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    QSettings settings;
    ManualClock clock;
    Clock::TimePoint origin = clock.now();
    QDateTime start = QDateTime(QDate(2026, 12, 12), QTime(18, 0), Qt::UTC);
    BackgroundTaskScheduler scheduler;
    AppDelegate delegate;
};

// The delegate's task identifiers as QStrings, for comparing with scheduler calls and signal
// arguments.
const QString refreshTask = QString::fromLatin1(AppDelegate::refreshTaskID);
const QString historyTask = QString::fromLatin1(AppDelegate::historyTaskID);

} // namespace

// What a page the user closed ends with; a browser tab never tells, so "Abbrechen" says it.
const QString closedPage = QStringLiteral("Die Anmeldung im Browser wurde abgebrochen.");

// A web sign-in waits for the browser, which may never come up: "Abbrechen" on the sign-in screen
// ends it as a closed page does, its late callback finds nothing waiting, and the password
// sign-in goes through after it.
void TestShellRules::webSignInWaitEndsOnTheSignInScreen()
{
    SessionFixture f;
    f.serveRefresh();
    f.serveSession("POST", QStringLiteral("auth/password/login"), QStringLiteral("user-1"), QStringLiteral("tok-1"));
    LoginViewModel login(*f.store, *f.session);
    QVERIFY(!login.waitsForBrowser());
    login.signInWithMicrosoft();
    QVERIFY(QTest::qWaitFor([&] { return login.waitsForBrowser(); }));
    QVERIFY(login.busy());

    login.endBrowserWait();
    QVERIFY(QTest::qWaitFor([&] { return !login.busy(); }));
    QVERIFY(!login.waitsForBrowser());
    QCOMPARE(login.status(), closedPage);
    QCOMPARE(f.store->errorMessage(), std::optional(closedPage));
    // The state of the abandoned attempt, taken from the URL the browser was asked to open.
    const QString state = QUrlQuery(f.openedURLs.first()).queryItemValue(QStringLiteral("mobile_state"));
    // A callback after the wait ended finds nothing waiting, and no token request reaches the
    // server.
    QVERIFY(!f.browser().deliverCallback(QUrl(QStringLiteral("torvane://auth?code=c&state=") + state)));
    QCOMPARE(int(f.server.requests().size()), 0);

    login.setEmail(QStringLiteral("erika@example.org"));
    login.setPassword(QStringLiteral("geheim"));
    login.submitPassword();
    QVERIFY(login.busy());
    QVERIFY(QTest::qWaitFor([&] { return !login.busy(); }));
    QCOMPARE(f.store->user()->id, QStringLiteral("user-1"));
    QCOMPARE(f.requestCount("POST", QStringLiteral("auth/password/login")), 1);
}

// "Sicher verbinden" lays the busy overlay over the whole app while the service's page is open:
// "Abbrechen" on it ends the authorisation as a closed page does, the app is usable again, and
// "Trennen" on another service goes through.
void TestShellRules::connectorWaitEndsOnTheBusyOverlay()
{
    Shell s;
    SessionFixture &f = s.f;
    f.signIn();
    // The root is given the same browser the flows use, so it can end that browser's wait.
    s.root.setAuthentication(&f.browser());
    f.server.on("POST", QStringLiteral("api/v1/connectors/strava/authorization"),
                FakeAnswer::json(200, R"({"authorization_url":"https://strava.example/oauth"})"));
    f.server.on("GET", QStringLiteral("api/v1/connectors"), FakeAnswer::json(200, "[]"));
    f.server.on("DELETE", QStringLiteral("api/v1/connectors/withings"), FakeAnswer::json(200, "{}"));
    ConnectorFlows flows(*f.store, &f.browser());
    ConnectorsViewModel connectors(*f.store, flows, {});

    connectors.connectService(QStringLiteral("strava"));
    QVERIFY(s.root.showsBusyOverlay());
    QVERIFY(QTest::qWaitFor([&] { return s.root.canEndBrowserWait(); }));
    QCOMPARE(f.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://strava.example/oauth"))});

    s.root.endBrowserWait();
    QVERIFY(QTest::qWaitFor([&] { return !f.store->isBusy(); }));
    QVERIFY(!s.root.showsBusyOverlay());
    QVERIFY(!s.root.canEndBrowserWait());
    QCOMPARE(f.store->status(), closedPage);
    QCOMPARE(s.root.alertMessage(), closedPage);
    // After the wait ended, the service's callback is refused and the connector list is not
    // fetched again.
    QVERIFY(!f.browser().deliverCallback(QUrl(QStringLiteral("torvane://connectors?status=ok"))));
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/connectors")), 0);
    // The closed-page alert is cleared so the next action starts with no error.
    s.root.acknowledgeError();

    connectors.disconnectService(QStringLiteral("withings"));
    QVERIFY(f.store->isBusy());
    // A disconnect is busy too, but it opens no browser, so there is no wait to end.
    QVERIFY(!s.root.canEndBrowserWait());
    QVERIFY(QTest::qWaitFor([&] { return !f.store->isBusy(); }));
    QCOMPARE(f.store->status(), QStringLiteral("Verbindung trennen abgeschlossen"));
    QCOMPARE(f.requestCount("DELETE", QStringLiteral("api/v1/connectors/withings")), 1);
}

void TestShellRules::backgroundTasks()
{
    Scheduling s;
    bool online = false;
    s.scheduler.setNetworkAvailable([&] { return online; });
    QStringList ran;
    s.delegate.backgroundRefresh = [&](std::stop_token) -> QCoro::Task<bool> {
        ran << QStringLiteral("refresh");
        co_return true;
    };
    s.delegate.backgroundHistoryRefresh = [&](std::stop_token) -> QCoro::Task<bool> {
        ran << QStringLiteral("history");
        co_return true;
    };
    s.delegate.registerBackgroundTasks();
    // Registering puts the refresh one hour after the start and the history task one minute after
    // it.
    QCOMPARE(*s.scheduler.dueDate(refreshTask), s.start.addSecs(3600));
    QCOMPARE(*s.scheduler.dueDate(historyTask), s.start.addSecs(60));

    // Nothing runs before it is due; the history task also waits for the network.
    s.pass(59s);
    QVERIFY(ran.isEmpty());
    // After 119 s the history task is due but offline, so it waits for the network.
    s.pass(60s);
    QVERIFY(ran.isEmpty());
    online = true;
    s.pass(15s);
    // Online, it runs within the next 15 s; its hook returned true, so no next run is asked for.
    QCOMPARE(ran, QStringList{"history"});
    QVERIFY(!s.scheduler.dueDate(historyTask));
    // The refresh asks for its next run before its work.
    s.pass(3600s - 120s);
    QCOMPARE(ran, (QStringList{"history", "refresh"}));
    // (launched at the first look after it was due, within one poll interval)
    const QDateTime next = *s.scheduler.dueDate(refreshTask);
    // The next refresh is asked for before the work, at least an hour after the first due time and
    // at most an hour from now.
    QVERIFY(next >= s.start.addSecs(7200) && next <= s.wallTime().addSecs(3600));

    // Going to the background asks for the next refresh; due dates survive a restart.
    s.delegate.applicationDidEnterBackground();
    // A new scheduler on the same settings and clock sees the due date, so it outlives the
    // scheduler that set it.
    QCOMPARE(*BackgroundTaskScheduler(s.settings, s.clock).dueDate(refreshTask), s.wallTime().addSecs(3600));

    // A refresh without a hook completes with false.
    Scheduling bare;
    bare.delegate.registerBackgroundTasks();
    QSignalSpy completed(&bare.scheduler, &BackgroundTaskScheduler::taskCompleted);
    bare.pass(3600s);
    QList<bool> refreshes;
    // Only the refresh's completions count, whatever else the spy saw.
    for (const auto &completion : completed)
        if (completion.at(0).toString() == refreshTask)
            refreshes << completion.at(1).toBool();
    QCOMPARE(refreshes, QList<bool>{false});
}

void TestShellRules::historyTaskReschedulesWhenNotDone()
{
    Scheduling s;
    int runs = 0;
    bool done = false;
    s.delegate.backgroundHistoryRefresh = [&](std::stop_token) -> QCoro::Task<bool> {
        ++runs;
        co_return done;
    };
    s.delegate.registerBackgroundTasks();
    QSignalSpy completed(&s.scheduler, &BackgroundTaskScheduler::taskCompleted);
    s.pass(60s);
    QCOMPARE(runs, 1);
    // Not finished: completed with success all the same, and asked for again 60 s later.
    QCOMPARE(completed.size(), 1);
    QCOMPARE(completed.first().at(1).toBool(), true);
    QCOMPARE(*s.scheduler.dueDate(historyTask), s.wallTime().addSecs(60));
    done = true;
    s.pass(60s);
    QCOMPARE(runs, 2);
    QVERIFY(!s.scheduler.dueDate(historyTask));
    // Once done, the history task has no due date, so ten more minutes run nothing.
    s.pass(600s);
    QCOMPARE(runs, 2);
}

// Every run of a long history asks for the history task again: that must not rewrite and sync the
// settings file each time, and the due dates still outlive the process. Due dates an older version
// kept in the settings file are taken over.
void TestShellRules::dueDatesLeaveTheSettingsFileAlone()
{
    Scheduling s;
    QSettings settings(s.dir.filePath(QStringLiteral("older.ini")), QSettings::IniFormat);
    const QDateTime old = s.start.addSecs(-5);
    settings.setValue(QStringLiteral("brevaro.background-task-due/") + refreshTask, old);
    settings.setValue(QStringLiteral("theme"), QStringLiteral("dark"));
    settings.sync();
    BackgroundTaskScheduler scheduler(settings, s.clock);
    // The due date written in the older file is taken over.
    QCOMPARE(*scheduler.dueDate(refreshTask), old);
    settings.sync();
    const auto fileText = [&] {
        QFile file(settings.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileText();
    // After the takeover the file no longer holds any due date, while its other settings such as
    // the theme stay.
    QVERIFY(!before.contains("background-task-due"));
    QVERIFY(before.contains("dark"));
    // Five submits, the last for start + 75 s; none of them changes the file.
    for (int run = 1; run <= 5; ++run) {
        scheduler.submit(historyTask, s.start.addSecs(60 + run * 3));
        QCoreApplication::processEvents();
    }
    settings.sync();
    QCOMPARE(fileText(), before);

    // A new process on the same files.
    QSettings reopened(settings.fileName(), QSettings::IniFormat);
    BackgroundTaskScheduler restarted(reopened, s.clock);
    // A scheduler on the reopened file finds the last submitted date and the taken-over one,
    // though the file holds neither.
    QCOMPARE(*restarted.dueDate(historyTask), s.start.addSecs(75));
    QCOMPARE(*restarted.dueDate(refreshTask), old);
}

// The shell is made before the window's first frame: it opens no database then, since opening
// the settings' side store (on a first start with its file syncs) would hold the frame up. The
// background tasks, registered after the frame, open it.
void TestShellRules::sideStoreWaitsForTheFirstFrame()
{
    SessionFixture f;
    ManualClock clock;
    const QFileInfo settingsFile(f.settings->fileName());
    // The side store lies beside the settings file: same folder and base name, then
    // "-healthkit-streams.sqlite".
    const QString sideStore =
        settingsFile.absolutePath() + u'/' + settingsFile.completeBaseName() + u"-healthkit-streams.sqlite"_qs;
    AppShell shell(*f.store, *f.session, *f.settings, clock,
                   []() -> QCoro::Task<AppleAppReleaseCatalog> { co_return AppleAppReleaseCatalog{}; });
    // Constructing the shell leaves the file absent; registering the background tasks creates it.
    QVERIFY(!QFileInfo::exists(sideStore));
    shell.delegate().registerBackgroundTasks();
    QVERIFY(QFileInfo::exists(sideStore));
}

void TestShellRules::historyTaskRunsTheHealthKitWork()
{
    SessionFixture f;
    ManualClock clock;
    AppShell shell(*f.store, *f.session, *f.settings, clock,
                   []() -> QCoro::Task<AppleAppReleaseCatalog> { co_return AppleAppReleaseCatalog{}; });
    const QDateTime start(QDate(2026, 12, 12), QTime(18, 0), Qt::UTC);
    const Clock::TimePoint origin = clock.now();
    // The shell's wall clock follows the manual clock from the fixed start, so due dates can be
    // compared exactly.
    shell.scheduler().setWallClock([&] {
        return start.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - origin).count());
    });
    // The history task runs the bridge's history work straight: without a session it is not
    // finished at first (the task comes back 60 s later), then gives up after a few runs.
    HealthKit healthKit(f);
    shell.setHealthKit(healthKit.bridge);
    shell.delegate().registerBackgroundTasks();
    // The bridge's request for history work moves the task to 60 s from now.
    clock.advance(30s);
    Q_EMIT healthKit.bridge.triggers().historyWorkRequested();
    // Triggered 30 s in, the history task becomes due 60 s later, at start + 90 s.
    QCOMPARE(*shell.scheduler().dueDate(historyTask), start.addSecs(90));
    // The task is never signed in here, so its runs end without a session until it reaches
    // maxRunsWithoutSession and stops asking for more runs.
    for (int step = 0; step < 20; ++step) {
        clock.advance(BackgroundTaskScheduler::pollInterval);
        QCoreApplication::processEvents();
    }
    QVERIFY(!shell.scheduler().dueDate(historyTask));
    QCOMPARE(healthKit.bridge.historyTask().runsWithoutSession(), HealthKitHistoryTask::maxRunsWithoutSession);
}

void TestShellRules::taskBudgetStopsTheWork()
{
    Scheduling s;
    s.delegate.backgroundHistoryRefresh = [](std::stop_token) -> QCoro::Task<bool> { co_return true; };
    bool stopped = false;
    s.delegate.backgroundRefresh = [&](std::stop_token stop) -> QCoro::Task<bool> {
        try {
            // The sleep is far longer than the run budget and listens to the stop token, so only
            // the budget can end it.
            co_await s.clock.sleepFor(10min, stop);
        } catch (const CancelledError &) {
            stopped = true;
        }
        co_return !stopped;
    };
    s.delegate.registerBackgroundTasks();
    QSignalSpy completed(&s.scheduler, &BackgroundTaskScheduler::taskCompleted);
    s.pass(3600s);
    QVERIFY(s.scheduler.isRunning(refreshTask));
    // Once the budget has passed, the scheduler cancels the run; the hook catches the
    // CancelledError, sets stopped and completes with false.
    s.pass(BackgroundTaskScheduler::runBudget);
    QVERIFY(QTest::qWaitFor([&] { return completed.size() >= 1 && !s.scheduler.isRunning(refreshTask); }, 2000));
    QVERIFY(stopped);
    QCOMPARE(completed.last().at(0).toString(), refreshTask);
    QCOMPARE(completed.last().at(1).toBool(), false);
}

void TestShellRules::dataPush_data()
{
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<bool>("hookResult");
    QTest::addColumn<int>("result");
    // From these rows: only the exact string "health_data_changed" calls the hook; the hook's true
    // gives newData and its false gives failed. Any other value, any other type or a missing kind
    // gives noData without calling the hook.
    QTest::newRow("data changed, refreshed") << QVariant(QStringLiteral("health_data_changed")) << true
                                             << int(AppDelegate::FetchResult::newData);
    QTest::newRow("data changed, no session") << QVariant(QStringLiteral("health_data_changed")) << false
                                              << int(AppDelegate::FetchResult::failed);
    QTest::newRow("other kind") << QVariant(QStringLiteral("Health_data_changed")) << true
                                << int(AppDelegate::FetchResult::noData);
    QTest::newRow("not a string") << QVariant(1) << true << int(AppDelegate::FetchResult::noData);
    QTest::newRow("no kind") << QVariant() << true << int(AppDelegate::FetchResult::noData);
}

void TestShellRules::dataPush()
{
    QFETCH(QVariant, kind);
    QFETCH(bool, hookResult);
    QFETCH(int, result);
    Scheduling s;
    AppDelegate &delegate = s.delegate;
    int calls = 0;
    delegate.remoteDataRefresh = [&]() -> QCoro::Task<bool> {
        ++calls;
        co_return hookResult;
    };
    QVariantMap info;
    if (kind.isValid())
        info.insert(QStringLiteral("kind"), kind);
    QCOMPARE(int(awaitTask(delegate.handleRemoteNotification(info))), result);
    QCOMPARE(calls, result == int(AppDelegate::FetchResult::noData) ? 0 : 1);
    // Each byte becomes two lowercase hex digits with its leading zero: 0x00, 0xab, 0x10 give
    // "00ab10".
    QCOMPARE(AppDelegate::deviceTokenHex(QByteArray("\x00\xab\x10", 3)), QStringLiteral("00ab10"));
}

void TestShellRules::healthKitSection_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("needsRequest");
    QTest::addColumn<bool>("syncAllowed");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("sync");
    QTest::newRow("sign-in screen, undetermined")
        << "notDetermined" << false << false << false << true << false << "release" << false << false;
    QTest::newRow("demo") << "authorized" << true << true << false << false << true << "demo" << true << true;
    QTest::newRow("demo, undetermined") << "notDetermined" << true << false << false << true << false << "demo" << false
                                        << false;
    QTest::newRow("not the master, undetermined")
        << "notDetermined" << false << true << false << true << true << "notMaster" << false << false;
    QTest::newRow("not the master once loaded")
        << "denied" << false << true << false << true << true << "notMaster" << true << false;
    QTest::newRow("before the list loaded") << "checking" << false << false << false << true << true << "release"
                                            << false << false;
    QTest::newRow("checking shows sync") << "checking" << false << true << true << false << true << "" << false << true;
    QTest::newRow("unavailable") << "unavailable" << false << true << true << true << true << "release" << false
                                 << false;
    QTest::newRow("no sync button wanted") << "authorized" << false << true << true << false << false << "" << true
                                           << false;
}

void TestShellRules::healthKitSection()
{
    QFETCH(QString, access);
    QFETCH(bool, demo);
    QFETCH(bool, loaded);
    QFETCH(bool, master);
    QFETCH(bool, needsRequest);
    QFETCH(bool, syncAllowed);
    QFETCH(QString, primary);
    QFETCH(bool, settings);
    QFETCH(bool, sync);
    StoreFixture f;
    HealthKit healthKit(f);
    // Signed in with a current read catalog: no release is due; signed out it always is.
    if (!needsRequest) {
        f.signIn();
        f.settings->setValue(healthKitReadCatalogKey(QStringLiteral("user-1")), 8);
        healthKit.bridge.state().setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
    }
    HealthKitAccessState state{};
    QVERIFY(boost::describe::enum_from_string(access.toLatin1().constData(), state));
    healthKit.bridge.state().setHealthKitAccess(state);
    f.store->setIsDemoSession(demo);
    // The master row lists this device as master with the row's loaded flag; otherwise only the
    // loaded flag is set, and no device is listed.
    if (master)
        healthKit.listDevices(*f.store, true, loaded);
    else
        healthKit.bridge.state().setHealthKitDevicesLoaded(loaded);
    QCOMPARE(healthKit.bridge.needsHealthKitAuthorizationRequest(), needsRequest);
    HealthKitAuthorizationModel section(*f.store, &healthKit.bridge);
    section.setShowsSyncButtonAllowed(syncAllowed);
    QCOMPARE(section.primaryKind(), primary);
    // The text points at the release button only where the button is shown.
    QCOMPARE(section.description().contains(QStringLiteral("Button")), primary == u"release" && access == u"notDetermined");
    QCOMPARE(section.showsSettingsButton(), settings);
    QCOMPARE(section.showsSyncButton(), sync);
    // The release button is enabled in every state except unavailable.
    QCOMPARE(section.releaseButtonEnabled(), state != HealthKitAccessState::unavailable);
    QVERIFY(!section.stateGlyph().isEmpty());
    QCOMPARE(section.showsMasterSection(), master && !needsRequest && !demo);
}

void TestShellRules::healthKitMasterSection()
{
    StoreFixture f;
    HealthKit healthKit(f);
    HealthKitAuthorizationModel section(*f.store, &healthKit.bridge);
    f.signIn();
    // Signed in, but without a device identifier, the master section stays hidden.
    QVERIFY(!section.showsMasterSection());
    f.store->setHealthKitDeviceID(QStringLiteral("d2"));
    // An identifier alone shows the section, before any device is listed.
    QVERIFY(section.showsMasterSection());
    healthKit.bridge.state().setHealthKitDevices({HealthKitDevice{QStringLiteral("d1"), QStringLiteral("iPhone Anna"), false, {}},
                                  HealthKitDevice{QStringLiteral("d2"), QStringLiteral("Laptop"), false, {}}});
    // No listed device is master, so nothing is chosen; this device's entry carries the "(dieses
    // Gerät)" mark.
    QCOMPARE(section.masterIndex(), -1);
    QCOMPARE(section.deviceChoices().size(), 2u);
    QCOMPARE(section.deviceChoices()[1].label, QStringLiteral("Laptop (dieses Gerät)"));
    QVERIFY(section.hasDevices());
    healthKit.bridge.state().setHealthKitDevices({HealthKitDevice{QStringLiteral("d1"), QStringLiteral("iPhone Anna"), true, {}}});
    QCOMPARE(section.masterIndex(), 0);
    // No transfer text until a count is set; a count of 1 gives "Zuletzt 1 Werte übertragen".
    QVERIFY(section.transferText().isEmpty());
    healthKit.bridge.state().setLastHealthKitCount(1);
    QCOMPARE(section.transferText(), QStringLiteral("Zuletzt 1 Werte übertragen"));
    f.store->setIsDemoSession(true);
    QVERIFY(!section.showsMasterSection());
}

void TestShellRules::shieldThemeAndPushMessages()
{
    SessionFixture f;
    ManualClock clock;
    AppShell shell(*f.store, *f.session, *f.settings, clock,
                   []() -> QCoro::Task<AppleAppReleaseCatalog> { co_return AppleAppReleaseCatalog{}; });
    // Minimised or hidden is the background; only a signed-in user gets the shield.
    shell.setWindowVisibility(QWindow::Windowed);
    QVERIFY(!shell.showsPrivacyShield());
    shell.setWindowVisibility(QWindow::Minimized);
    QVERIFY(!shell.showsPrivacyShield());
    f.signIn();
    QVERIFY(shell.showsPrivacyShield());
    shell.setWindowVisibility(QWindow::Maximized);
    QVERIFY(!shell.showsPrivacyShield());

    // The theme setting compares exactly.
    f.settings->setValue(QStringLiteral("brevaro-theme"), QStringLiteral("Dark"));
    QVERIFY(shell.colorScheme().isEmpty());
    f.settings->setValue(QStringLiteral("brevaro-theme"), QStringLiteral("dark"));
    QCOMPARE(shell.colorScheme(), QStringLiteral("dark"));

    // A data push injected through the link receiver reaches the delegate's refresh.
    int refreshes = 0;
    shell.delegate().remoteDataRefresh = [&]() -> QCoro::Task<bool> {
        ++refreshes;
        co_return true;
    };
    // Both links reach the shell, but only the health_data_changed push calls the refresh. QTRY
    // waits for the refresh to run.
    shell.handleLink(QStringLiteral("torvane://push?kind=health_data_changed"));
    shell.handleLink(QStringLiteral("torvane://push?kind=other"));
    QTRY_COMPARE(refreshes, 1);
}

// "System" asks the desktop (light when headless), also after the app switched to its dark
// palette, which it gives the whole application.
void TestShellRules::systemThemeFollowsTheDesktop()
{
    // Headless, "system" resolves to light, and still does after the app has switched its own
    // palette to dark.
    QCOMPARE(AppColors::resolveTheme(QStringLiteral("system")), ColorTheme::light);
    applyColorTheme(ColorTheme::dark);
    // The guard puts the light palette back even when a check fails, so later tests start from
    // light.
    const auto back = qScopeGuard([] { applyColorTheme(ColorTheme::light); });
    QCOMPARE(AppColors::resolveTheme(QStringLiteral("system")), ColorTheme::light);
    QCOMPARE(AppColors::resolveTheme(QStringLiteral("dark")), ColorTheme::dark);
    QCOMPARE(AppColors::resolveTheme(QStringLiteral("light")), ColorTheme::light);
}

void TestShellRules::everySymbolIsAGlyph()
{
    const QRawFont font(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"), 24);
    QVERIFY(font.isValid());
    // The first character of each symbol's glyph must exist in the icon font loaded from this
    // fixed path; a failure names the symbol.
    for (const QString &name : symbolNames()) {
        const QString glyph = symbolGlyph(name);
        QVERIFY2(font.supportsCharacter(glyph.at(0)), qPrintable(name));
    }
}

BREVARO_TEST_MAIN(TestShellRules)

} // namespace brevaro::test

#include "tst_shellrules.moc"
