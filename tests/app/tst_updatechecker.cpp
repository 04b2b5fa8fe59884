/*
 * Tests AppUpdateChecker in two ways: as pure functions (version comparison and picking the newest
 * release) and as a full check against a FakeServer or the demo server. Checker wraps one
 * AppUpdateChecker with a ManualClock. By default the installed app is version 1.2, build 7, on
 * "ios". Each check is awaited to the end before anything is asserted. The manual clock lets the
 * spacing tests step past automaticCheckSpacing without waiting, and FakeServer hands out its
 * listed answers one request at a time, so the order of checks in a test decides which answer each
 * one gets.
 */
#include "app/AppUpdateChecker.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Bundle id of the installed app, also used for the catalog entries that should count.
const QString bundle = QStringLiteral("net.quellmark.torvane");

// Each entry is four strings in this order: platform, bundle id, version, build; fewer strings
// would index past the list. Every entry but the first is preceded by a comma. Example: {{"ios",
// bundle, "1.3", "2"}} yields
// {"releases":[{"platform":"ios","bundle_id":"…","version":"1.3","build":"2"}]}.
QByteArray catalog(const QList<QStringList> &entries)
{
    QByteArray body = "{\"releases\":[";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QStringList &e = entries[i];
        body += QStringLiteral("%1{\"platform\":\"%2\",\"bundle_id\":\"%3\",\"version\":\"%4\",\"build\":\"%5\"}")
                    .arg(i ? QStringLiteral(",") : QString(), e[0], e[1], e[2], e[3])
                    .toUtf8();
    }
    return body + "]}";
}

// The fetch function reads the default catalog from the same base URL that the checker is given.
struct Checker
{
    explicit Checker(const QUrl &base, std::optional<QString> version = QStringLiteral("1.2"),
                     std::optional<QString> build = QStringLiteral("7"), const QString &platform = QStringLiteral("ios"),
                     const QString &bundleID = bundle)
        : checker(bundleID, version, build, platform, base,
                  [base] { return AppUpdateChecker::fetchDefaultCatalog(base); })
    {
        checker.setClock(clock);
    }
    // A check with user false is an automatic check, so the spacing may skip it; awaitTask returns
    // only once the coroutine has finished.
    void check(bool user = false) { awaitTask(checker.checkForUpdates(user)); }

    // Declared before checker, so it is constructed before the constructor body passes it to
    // setClock, and it is destroyed after the checker.
    ManualClock clock;
    AppUpdateChecker checker;
};

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private slots:
    void versionComparison_data();
    void versionComparison();
    void newestUpdate_data();
    void newestUpdate();
    void checkAgainstServer_data();
    void checkAgainstServer();
    void checkAgainstTheDemoServer_data();
    void checkAgainstTheDemoServer();
    void failedCheckKeepsTheFoundRelease();
    void missingInstalledVersion();
    void redirectWithinTheHostIsFollowed();
    void dismissalAndUserCheck();
    void checkWhileCheckingOnlyClearsTheDismissal();
    void automaticChecksAreSpaced();
    void downloadPage();
};

void TestUpdateChecker::versionComparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // 1 newer, 0 equal, -1 older, 9 unreadable
    QTest::newRow("trailing zero") << "1.2.0" << "1.2" << 0;
    QTest::newRow("four parts") << "1.2.0.0" << "1.2" << 0;
    QTest::newRow("numeric not textual") << "1.10" << "1.9" << 1;
    QTest::newRow("leading zeros") << "007" << "7" << 0;
    QTest::newRow("older") << "1.1.9" << "1.2" << -1;
    // Up to four parts compare (see "four parts"); a fifth part makes the version unreadable.
    QTest::newRow("five parts") << "1.2.3.4.5" << "1" << 9;
    QTest::newRow("two dots") << "1..2" << "1" << 9;
    QTest::newRow("letter after") << "1.2a" << "1" << 9;
    QTest::newRow("letter before") << "a1.2" << "1" << 9;
    QTest::newRow("leading blank") << " 1.2" << "1" << 9;
    QTest::newRow("empty") << "" << "1" << 9;
    QTest::newRow("sign") << "+1" << "1" << 9;
    // Only ASCII digits count; an Arabic-Indic digit makes the version unreadable.
    QTest::newRow("other script digits") << QStringLiteral("١.2") << "1" << 9;
    // A part that overflows 64 bits is unreadable rather than wrapped.
    QTest::newRow("beyond 64 bit") << "99999999999999999999" << "1" << 9;
}

void TestUpdateChecker::versionComparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto result = AppUpdateChecker::compareVersions(a, b);
    // Unreadable means compareVersions returns an empty optional instead of any Order.
    if (order == 9) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    // Maps the Order enum onto the 1/0/-1 codes used by the data rows.
    const int actual = *result == AppUpdateChecker::Order::newer ? 1 : *result == AppUpdateChecker::Order::equal ? 0 : -1;
    QCOMPARE(actual, order);
}

void TestUpdateChecker::newestUpdate_data()
{
    QTest::addColumn<QList<QStringList>>("entries");
    QTest::addColumn<QString>("expected"); // "version/build" or empty
    const QString ios = QStringLiteral("ios");
    // Against the installed 1.2 build 7: the same version with build 8 counts as newer, and
    // trailing zeros don't matter.
    QTest::newRow("same version newer build") << QList<QStringList>{{ios, bundle, "1.2.0", "8"}} << "1.2.0/8";
    QTest::newRow("same version and build") << QList<QStringList>{{ios, bundle, "1.2", "7"}} << "";
    // The version decides first; the build only breaks a tie between equal versions, so 1.10/1
    // beats 1.9/99.
    QTest::newRow("newer version wins over build")
        << QList<QStringList>{{ios, bundle, "1.9", "99"}, {ios, bundle, "1.10", "1"}} << "1.10/1";
    // 1.3 and 1.3.0 are equal with equal builds, so the entry listed first is kept.
    QTest::newRow("first of equals wins")
        << QList<QStringList>{{ios, bundle, "1.3", "2"}, {ios, bundle, "1.3.0", "2"}} << "1.3/2";
    QTest::newRow("unreadable build never counts") << QList<QStringList>{{ios, bundle, "2.0", "3a"}} << "";
    QTest::newRow("empty build never counts") << QList<QStringList>{{ios, bundle, "2.0", ""}} << "";
    QTest::newRow("other platform or bundle ignored")
        << QList<QStringList>{{"watchos", bundle, "9", "9"}, {ios, "other", "9", "9"}, {ios, bundle, "1.2", "8"}}
        << "1.2/8";
}

void TestUpdateChecker::newestUpdate()
{
    QFETCH(QList<QStringList>, entries);
    QFETCH(QString, expected);
    std::vector<AppleAppRelease> releases;
    for (const QStringList &e : entries)
        releases.push_back({e[0], e[1], e[2], e[3]});
    const auto found = AppUpdateChecker::newestUpdate(releases, QStringLiteral("ios"), bundle, QStringLiteral("1.2"),
                                                      QStringLiteral("7"));
    // An empty string stands for "no newer release".
    QCOMPARE(found ? found->version + u'/' + found->build : QString(), expected);
}

void TestUpdateChecker::checkAgainstServer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("Update-Prüfung nicht möglich. Bitte erneut versuchen.");
    const QByteArray newer = catalog({{"ios", bundle, "1.3", "2"}});
    QTest::newRow("newer found") << 200 << newer << "Version 1.3 (Build 2) ist verfügbar.";
    // An entry with an unreadable version is skipped, not treated as a failure.
    QTest::newRow("nothing newer") << 200 << catalog({{"ios", bundle, "1.2", "7"}}) << "Kein neueres Update verfügbar.";
    QTest::newRow("unreadable entries only") << 200 << catalog({{"ios", bundle, "x", "7"}})
                                             << "Kein neueres Update verfügbar.";
    // A catalog with no entry at all for this platform and bundle makes the check fail.
    QTest::newRow("no own entry") << 200 << catalog({{"watchos", bundle, "9", "9"}}) << failed;
    // Only status 200 is accepted; 304, 201 and 500 all fail, even with a valid body.
    QTest::newRow("status 304") << 304 << QByteArray() << failed;
    QTest::newRow("status 201") << 201 << newer << failed;
    QTest::newRow("status 500") << 500 << newer << failed;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << failed;
    // An entry missing its required keys makes the whole catalog unreadable.
    QTest::newRow("missing key") << 200 << QByteArray(R"({"releases":[{"platform":"ios"}]})") << failed;
    // Padding after the document keeps it valid JSON up to the limit.
    QByteArray atLimit = newer;
    // Fills the body with spaces up to exactly maxCatalogBytes, 65536 per the row name, so the
    // size limit is all that differs between the two rows.
    atLimit += QByteArray(AppUpdateChecker::maxCatalogBytes - atLimit.size(), ' ');
    QTest::newRow("65536 bytes") << 200 << atLimit << "Version 1.3 (Build 2) ist verfügbar.";
    // One byte over the limit fails even though the JSON is still valid.
    QTest::newRow("65537 bytes") << 200 << atLimit + ' ' << failed;
}

// The demo server publishes the build made beside it, as a real server publishes its releases.
void TestUpdateChecker::checkAgainstTheDemoServer_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("message");
    // The release version and build number come from the build through these macros.
    const QString current = QStringLiteral(BREVARO_RELEASE_VERSION);
    const QString build = QStringLiteral(BREVARO_BUILD_NUMBER);
    const QString nothingNewer = QStringLiteral("Kein neueres Update verfügbar.");
    QTest::newRow("phone, current") << "ios" << bundle << current << nothingNewer;
    // The watch app is checked under its own bundle id.
    QTest::newRow("watch, current") << "watchos" << "net.quellmark.torvane.watchkitapp" << current << nothingNewer;
    QTest::newRow("phone, older") << "ios" << bundle << "0.9"
                                  << QStringLiteral("Version %1 (Build %2) ist verfügbar.").arg(current, build);
}

void TestUpdateChecker::checkAgainstTheDemoServer()
{
    QFETCH(QString, platform);
    QFETCH(QString, bundleID);
    QFETCH(QString, version);
    QFETCH(QString, message);
    // A real demo backend served over loopback, rather than canned answers.
    demo::DemoBackend backend{demo::DemoOptions{}};
    demo::DemoHttpServer server(backend);
    server.listenOnLoopback();
    // The installed build always equals the published one, so only the version decides the
    // outcome.
    Checker c(server.baseUrl(), version, QStringLiteral(BREVARO_BUILD_NUMBER), platform, bundleID);
    c.check(true);
    QCOMPARE(c.checker.checkMessage(), message);
    // An update is offered exactly when the installed version is not the current one.
    QCOMPARE(c.checker.availableUpdate().has_value(), version != QStringLiteral(BREVARO_RELEASE_VERSION));
}

void TestUpdateChecker::checkAgainstServer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeServer server;
    // Only the catalog path is answered; a request to any other path would not find the catalog.
    server.on("GET", QStringLiteral("apps/releases.json"), FakeAnswer::json(status, body));
    Checker c(server.baseUrl());
    c.check();
    QCOMPARE(c.checker.checkMessage(), message);
    // Once the check has been awaited, the checker no longer reports that it is checking.
    QVERIFY(!c.checker.isChecking());
    const auto requests = server.requestsTo("GET", QStringLiteral("apps/releases.json"));
    QCOMPARE(requests.size(), 1);
    // The request asks for JSON and carries no credentials: neither an Authorization header nor a
    // cookie.
    QCOMPARE(requests[0].header("Accept"), QByteArray("application/json"));
    QVERIFY(!requests[0].hasHeader("Authorization"));
    QVERIFY(!requests[0].hasHeader("Cookie"));
}

void TestUpdateChecker::failedCheckKeepsTheFoundRelease()
{
    FakeServer server;
    // The first request gets a catalog with 1.3; the second gets a redirect to another host.
    server.on("GET", QStringLiteral("apps/releases.json"),
              QList<FakeAnswer>{FakeAnswer::json(200, catalog({{"ios", bundle, "1.3", "2"}})),
                                FakeAnswer::redirect(302, QUrl(QStringLiteral("http://localhost:1/apps/releases.json")))});
    Checker c(server.baseUrl());
    c.check();
    QVERIFY(c.checker.availableRelease());
    // A user check, so the spacing after the first check does not skip it.
    c.check(true);
    QCOMPARE(c.checker.checkMessage(), QStringLiteral("Update-Prüfung nicht möglich. Bitte erneut versuchen."));
    // The failed second check keeps the release that the first check found.
    QCOMPARE(c.checker.availableRelease()->version, QStringLiteral("1.3"));
    // The redirect to another host was not followed.
    QCOMPARE(server.requests().size(), std::size_t(2));
}

void TestUpdateChecker::missingInstalledVersion()
{
    FakeServer server;
    // With no installed version, the check stops before any request is sent.
    Checker c(server.baseUrl(), std::nullopt);
    c.check();
    QCOMPARE(c.checker.checkMessage(), QStringLiteral("Die installierte App-Version konnte nicht bestimmt werden."));
    QVERIFY(server.requests().empty());

    // An unreadable installed version makes every entry not count.
    server.on("GET", QStringLiteral("apps/releases.json"), FakeAnswer::json(200, catalog({{"ios", bundle, "9", "9"}})));
    // "1.x" cannot be compared, so even the 9/9 entry does not count, and the result is "nothing
    // newer" rather than a failure.
    Checker unreadable(server.baseUrl(), QStringLiteral("1.x"));
    unreadable.check();
    QCOMPARE(unreadable.checker.checkMessage(), QStringLiteral("Kein neueres Update verfügbar."));
}

void TestUpdateChecker::redirectWithinTheHostIsFollowed()
{
    FakeServer server;
    // The redirect points to another path on the same server, so it is followed.
    server.on("GET", QStringLiteral("apps/releases.json"),
              FakeAnswer::redirect(302, server.url(QStringLiteral("apps/current.json"))));
    server.on("GET", QStringLiteral("apps/current.json"), FakeAnswer::json(200, catalog({{"ios", bundle, "1.3", "2"}})));
    Checker c(server.baseUrl());
    c.check();
    QCOMPARE(c.checker.checkMessage(), QStringLiteral("Version 1.3 (Build 2) ist verfügbar."));
}

void TestUpdateChecker::dismissalAndUserCheck()
{
    FakeServer server;
    // Four answers in order: the 1st, 2nd and 3rd checks find 1.3, and the 4th finds 1.4.
    server.on("GET", QStringLiteral("apps/releases.json"),
              QList<FakeAnswer>{FakeAnswer::json(200, catalog({{"ios", bundle, "1.3", "2"}})),
                                FakeAnswer::json(200, catalog({{"ios", bundle, "1.3", "2"}})),
                                FakeAnswer::json(200, catalog({{"ios", bundle, "1.3", "2"}})),
                                FakeAnswer::json(200, catalog({{"ios", bundle, "1.4", "1"}}))});
    Checker c(server.baseUrl());
    c.check();
    QVERIFY(c.checker.visibleUpdate());
    // Dismissing hides the update but keeps the release that was found.
    c.checker.dismissUpdate();
    QVERIFY(!c.checker.visibleUpdate());
    QVERIFY(c.checker.availableRelease());
    c.clock.advance(AppUpdateChecker::automaticCheckSpacing);
    // An automatic check after the full spacing still leaves the dismissed 1.3 hidden.
    c.check();
    QVERIFY(!c.checker.visibleUpdate());
    // A user check shows the dismissed release again.
    c.check(true);
    QCOMPARE(c.checker.visibleUpdate()->version, QStringLiteral("1.3"));
    c.checker.dismissUpdate();
    // After 1.3 is dismissed again, the fourth answer brings 1.4, and the user check shows it.
    c.check(true);
    QCOMPARE(c.checker.visibleUpdate()->version, QStringLiteral("1.4"));
}

void TestUpdateChecker::checkWhileCheckingOnlyClearsTheDismissal()
{
    FakeServer server;
    const QByteArray body = catalog({{"ios", bundle, "1.3", "2"}});
    server.on("GET", QStringLiteral("apps/releases.json"),
              QList<FakeAnswer>{FakeAnswer::json(200, body), FakeAnswer::json(200, body).after(300ms)});
    Checker c(server.baseUrl());
    c.check();
    c.checker.dismissUpdate();
    // Started but not awaited, so it stays in flight.
    QCoro::Task<void> running = c.checker.checkForUpdates(true);
    QVERIFY(c.checker.isChecking());
    c.checker.dismissUpdate();
    // This check starts while another one is running: it only clears the dismissal, so the update
    // is visible again without a new request.
    c.check(true);
    QVERIFY(c.checker.visibleUpdate());
    awaitTask(std::move(running));
    // Two requests in all: the first check and the one that was running; the check in between sent
    // none.
    QCOMPARE(server.requests().size(), std::size_t(2));
}

void TestUpdateChecker::automaticChecksAreSpaced()
{
    FakeServer server;
    server.on("GET", QStringLiteral("apps/releases.json"), FakeAnswer::json(200, catalog({{"ios", bundle, "1.3", "2"}})));
    Checker c(server.baseUrl());
    c.check();
    // A second automatic check straight away, and another one a second short of the spacing, both
    // send no request.
    c.check();
    c.clock.advance(AppUpdateChecker::automaticCheckSpacing - 1s);
    c.check();
    QCOMPARE(server.requests().size(), std::size_t(1));
    // A user check ignores the spacing and always sends a request.
    c.check(true);
    QCOMPARE(server.requests().size(), std::size_t(2));
    // After a further full spacing, the automatic check sends its request again.
    c.clock.advance(AppUpdateChecker::automaticCheckSpacing);
    c.check();
    QCOMPARE(server.requests().size(), std::size_t(3));
}

void TestUpdateChecker::downloadPage()
{
    const QUrl base(QStringLiteral("https://brevaro.example/"));
    const auto page = [&](const QString &platform) {
        // No fetch function is given; the download page is built from the base URL and the
        // platform alone.
        return AppUpdateChecker(bundle, QStringLiteral("1"), QStringLiteral("1"), platform, base, {}).downloadPageURL();
    };
    QCOMPARE(page(QStringLiteral("ios")), QUrl(QStringLiteral("https://brevaro.example/ios/")));
    // The watch app points to the same page as the phone; any other platform, such as macOS, goes
    // to apps/.
    QCOMPARE(page(QStringLiteral("watchos")), QUrl(QStringLiteral("https://brevaro.example/ios/")));
    QCOMPARE(page(QStringLiteral("macos")), QUrl(QStringLiteral("https://brevaro.example/apps/")));
}

// Runs the tests without a GUI application.
BREVARO_TEST_GUILESS_MAIN(TestUpdateChecker)

} // namespace brevaro::test

#include "tst_updatechecker.moc"
