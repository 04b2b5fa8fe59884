// The administration's store operations and the profile save against the fake server, and the
// role gate against the demo server's two accounts.
#include "model/codec/Codec.h"
#include "profile/AdminStore.h"
#include "profile/ProfileFeature.h"
#include "sleep/SleepAudioErrors.h"
#include "support/AwaitTask.h"
#include "support/DemoStore.h"
#include "support/SleepFeatureFixture.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Records what the administration asked of the health bridge.
class RecordingCollaborators final : public AdminCollaborators
{
public:
    // Each handed-over token is appended, so the list size counts the resets that reached the
    // health bridge, repeats included.
    void resetHealthKitSyncState(const QString &token) override { resetTokens << token; }
    // Only counts calls and finishes at once, so the test sees whether a full resync was started.
    QCoro::Task<void> startPendingFullResyncIfNeeded() override
    {
        ++pendingResyncStarts;
        co_return;
    }
    // Returns the flag the test sets, so a row can pretend a sync is already running.
    bool healthKitSyncRunning() const override { return syncRunning; }
    QCoro::Task<void> startHealthKitSync() override
    {
        ++syncStarts;
        co_return;
    }
    // playing holds the id of the clip that counts as playing; dropPlayerClip clears it, and the
    // test reads has_value to see whether the store stopped it.
    std::optional<QString> playerEventID() const override { return playing; }
    void dropPlayerClip() override { playing.reset(); }
    std::optional<QString> playing;
    QStringList resetTokens;
    int pendingResyncStarts = 0;
    int syncStarts = 0;
    bool syncRunning = false;
};

// Copies testUser and replaces only the role; nullopt stands for a user with no role at all.
TorvaneUser withRole(std::optional<QString> role)
{
    TorvaneUser user = testUser();
    user.role = std::move(role);
    return user;
}

// The refresh a reset runs, with the signed-in administrator still an administrator.
void serveRefreshAsAdmin(StoreFixture &f)
{
    // The profile route is registered after serveRefresh, and the later registration for a route
    // is the one answered, as oneFailedLoadPublishesNone also relies on.
    f.serveRefresh();
    ProfileEnvelope envelope;
    envelope.user = withRole(u"admin"_qs);
    f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
}

// Answers all three administration loads: settings with instance name "Server", one administrator
// in the user list, and one sleep-audio event with id clip-1.
void serveAdmin(FakeServer &server)
{
    AdminSettingsEnvelope envelope;
    envelope.settings.instanceName = QStringLiteral("Server");
    server.on("GET", QStringLiteral("api/v1/admin/settings"), jsonAnswer(envelope));
    server.on("GET", QStringLiteral("api/v1/admin/users"), jsonAnswer(std::vector<TorvaneUser>{withRole(u"admin"_qs)}));
    SleepAudioEvent event;
    event.id = QStringLiteral("clip-1");
    server.on("GET", QStringLiteral("api/v1/admin/sleep-audio/events"), jsonAnswer(std::vector<SleepAudioEvent>{event}));
}

} // namespace

class TestAdminStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roleGate_data();
    void roleGate();
    void roleGateOnTheDemoServer_data();
    void roleGateOnTheDemoServer();
    void loadPublishesAllThree();
    void oneFailedLoadPublishesNone();
    void signOutDuringLoadDropsEverything();
    void resetStatusAndFollowUp_data();
    void resetStatusAndFollowUp();
    void repeatedAppleHealthResetClearsCursorsEachTime();
    void resetInDemoSendsNothing();
    void classifyingThePlayingClipStopsIt_data();
    void classifyingThePlayingClipStopsIt();
    void profileSaveVerifiesThenReloads();
    void profileSaveRefusesUnpersistedConsent_data();
    void profileSaveRefusesUnpersistedConsent();
    void profileSaveOnTheDemoServer();
};

// Only the exact string admin opens the gate: a different case or a trailing blank refuses just
// like a missing role.
void TestAdminStore::roleGate_data()
{
    QTest::addColumn<std::optional<QString>>("role");
    QTest::addColumn<bool>("loads");
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("user") << std::optional<QString>(u"user"_qs) << false;
    QTest::newRow("other case") << std::optional<QString>(u"Admin"_qs) << false;
    QTest::newRow("trailing blank") << std::optional<QString>(u"admin "_qs) << false;
    QTest::newRow("admin") << std::optional<QString>(u"admin"_qs) << true;
}

void TestAdminStore::roleGate()
{
    QFETCH(std::optional<QString>, role);
    QFETCH(bool, loads);
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(role));
    serveAdmin(f.server);
    AdminStore admin(*f.store);
    awaitTask(admin.loadAdminData());
    // A refused gate sends neither the settings request nor the users request, so the role is
    // checked before anything goes out.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/admin/settings")), loads ? 1 : 0);
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/admin/users")), loads ? 1 : 0);
    QCOMPARE(admin.adminSettings().has_value(), loads);
}

void TestAdminStore::roleGateOnTheDemoServer_data()
{
    QTest::addColumn<DemoStore::Account>("account");
    QTest::addColumn<qsizetype>("adminRequests");
    // Three administration requests are made for the administrator: settings, users and
    // sleep-audio events. The member account makes none.
    QTest::newRow("demo account, administrator") << DemoStore::Account::demo << qsizetype(3);
    QTest::newRow("second account, no administrator") << DemoStore::Account::member << qsizetype(0);
}

void TestAdminStore::roleGateOnTheDemoServer()
{
    QFETCH(DemoStore::Account, account);
    QFETCH(qsizetype, adminRequests);
    DemoStore demo(true, account);
    AdminStore admin(*demo.store);
    awaitTask(admin.loadAdminData());
    // Counts every recorded request, of any method, whose text contains the administration path.
    const auto asked = std::count_if(demo.requests.begin(), demo.requests.end(),
                                     [](const QString &r) { return r.contains(u"/api/v1/admin/"); });
    QCOMPARE(asked, adminRequests);
    QCOMPARE(admin.adminSettings().has_value(), adminRequests > 0);
    // A refused gate must be silent: no error message in either row. The message is printed if one
    // appears.
    QVERIFY2(!demo.store->errorMessage(), qPrintable(demo.store->errorMessage().value_or(QString())));
}

void TestAdminStore::loadPublishesAllThree()
{
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    serveAdmin(f.server);
    AdminStore admin(*f.store);
    awaitTask(admin.loadAdminData());
    QCOMPARE(admin.adminSettings()->settings.instanceName, QStringLiteral("Server"));
    QCOMPARE(admin.adminUsers().size(), std::size_t(1));
    QCOMPARE(admin.adminSleepAudioEvents().size(), std::size_t(1));
    // After the load no data load may still be registered as active.
    QVERIFY(f.store->activeDataLoads().isEmpty());
}

void TestAdminStore::oneFailedLoadPublishesNone()
{
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    serveAdmin(f.server);
    // Registered after serveAdmin, this 500 replaces only the users answer, while settings and
    // events still succeed.
    f.server.on("GET", QStringLiteral("api/v1/admin/users"), FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    AdminStore admin(*f.store);
    awaitTask(admin.loadAdminData());
    // Nothing is published although two of the three loads succeeded, so publication is all or
    // nothing.
    QVERIFY(!admin.adminSettings());
    QVERIFY(admin.adminUsers().empty());
    QVERIFY(admin.adminSleepAudioEvents().empty());
    QVERIFY(f.store->errorMessage().has_value());
    // The failure sets an error, yet the active-load list is still emptied.
    QVERIFY(f.store->activeDataLoads().isEmpty());
}

void TestAdminStore::signOutDuringLoadDropsEverything()
{
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    serveAdmin(f.server);
    AdminSettingsEnvelope envelope;
    // The lambda is called at once to build a settings answer delayed by lateAnswer, which keeps
    // that request pending.
    f.server.on("GET", QStringLiteral("api/v1/admin/settings"), [&] { FakeAnswer late = jsonAnswer(envelope); late.delay = lateAnswer; return late; }());
    AdminStore admin(*f.store);
    // The timer is parented to the store and fires after 100 ms while settings is still
    // outstanding, resetting the session as a sign-out would.
    QTimer::singleShot(100, f.store.get(), [&] { f.store->resetSessionState(); });
    awaitTask(admin.loadAdminData());
    QVERIFY(!admin.adminSettings());
    QVERIFY(admin.adminUsers().empty());
    // The load cut off by the reset publishes nothing and reports no error.
    QVERIFY(!f.store->errorMessage().has_value());
}

void TestAdminStore::resetStatusAndFollowUp_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("syncRunning");
    QTest::addColumn<int>("syncStarts");
    QTest::addColumn<int>("resyncStarts");
    // Source withings with no sync running: one sync start, no full resync, and the retrieve-again
    // status.
    QTest::newRow("withings") << u"withings"_qs << u"withings zurückgesetzt · unter Dienste erneut abrufen"_qs << false
                              << 1 << 0;
    // The same reset while a sync runs starts no second sync.
    QTest::newRow("garmin while syncing") << u"garmin"_qs << u"garmin zurückgesetzt · unter Dienste erneut abrufen"_qs
                                          << true << 0 << 0;
    // apple_health starts no sync; instead it starts one pending full resync and hands over a
    // reset token.
    QTest::newRow("apple health") << u"apple_health"_qs
                                  << u"Apple Health zurückgesetzt · vollständiger Neuimport wird gestartet"_qs << false
                                  << 0 << 1;
}

void TestAdminStore::resetStatusAndFollowUp()
{
    QFETCH(QString, source);
    QFETCH(QString, status);
    QFETCH(bool, syncRunning);
    QFETCH(int, syncStarts);
    QFETCH(int, resyncStarts);
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    serveRefreshAsAdmin(f);
    f.server.on("POST", QStringLiteral("api/v1/admin/source-reset"), FakeAnswer::json(200, R"({"status":"ok"})"));
    RecordingCollaborators links;
    links.syncRunning = syncRunning;
    AdminStore admin(*f.store);
    // The collaborators are passed by pointer; links is declared before admin, so it outlives it.
    admin.setCollaborators(&links);
    awaitTask(admin.resetDataSource(source));
    QCOMPARE(f.store->status(), status);
    QCOMPARE(links.syncStarts, syncStarts);
    QCOMPARE(links.pendingResyncStarts, resyncStarts);
    // Only the apple_health reset hands the bridge a token.
    QCOMPARE(links.resetTokens.size(), source == u"apple_health" ? 1 : 0);
    const auto sent = f.server.requestsTo("POST", QStringLiteral("api/v1/admin/source-reset"));
    QCOMPARE(sent.size(), std::size_t(1));
    // Exactly one POST goes out, and its body decodes to a SourceReset naming the requested
    // source.
    QCOMPARE(json::decode<SourceReset>(sent.front().body).source, source);
}

void TestAdminStore::repeatedAppleHealthResetClearsCursorsEachTime()
{
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    serveRefreshAsAdmin(f);
    f.server.on("POST", QStringLiteral("api/v1/admin/source-reset"), FakeAnswer::json(200, R"({"status":"ok"})"));
    RecordingCollaborators links;
    AdminStore admin(*f.store);
    admin.setCollaborators(&links);
    // performSourceReset is called twice in a row, and each call must reach the bridge.
    awaitTask(admin.performSourceReset(u"apple_health"_qs));
    awaitTask(admin.performSourceReset(u"apple_health"_qs));
    // Each confirmed reset hands the bridge a token it has never handled, so the cursors go again.
    QCOMPARE(links.resetTokens.size(), 2);
    QVERIFY(links.resetTokens[0] != links.resetTokens[1]);
}

void TestAdminStore::resetInDemoSendsNothing()
{
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    // In a demo session the reset is refused with the read-only preview status, and no POST is
    // sent, as the check below confirms.
    f.store->setIsDemoSession(true);
    AdminStore admin(*f.store);
    awaitTask(admin.resetDataSource(u"garmin"_qs));
    QCOMPARE(f.store->status(),
             QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar."));
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/admin/source-reset")), 0);
}

void TestAdminStore::classifyingThePlayingClipStopsIt_data()
{
    QTest::addColumn<QString>("playing");
    QTest::addColumn<bool>("stillPlaying");
    // Only the clip being classified is stopped; a different playing clip keeps playing.
    QTest::newRow("this clip") << u"clip-1"_qs << false;
    QTest::newRow("another clip") << u"clip-2"_qs << true;
}

void TestAdminStore::classifyingThePlayingClipStopsIt()
{
    QFETCH(QString, playing);
    QFETCH(bool, stillPlaying);
    StoreFixture f;
    f.signIn();
    f.store->setUser(withRole(u"admin"_qs));
    f.server.on("PUT", QStringLiteral("api/v1/admin/sleep-audio/events/clip-1/classification"),
                FakeAnswer::json(200, R"({"status":"ok"})"));
    // The events list is loaded again after classification; it answers empty.
    f.server.on("GET", QStringLiteral("api/v1/admin/sleep-audio/events"), FakeAnswer::json(200, "[]"));
    RecordingCollaborators links;
    links.playing = playing;
    AdminStore admin(*f.store);
    admin.setCollaborators(&links);
    awaitTask(admin.classifyAdminSleepAudioEvent(u"clip-1"_qs, u"snoring"_qs));
    QCOMPARE(links.playing.has_value(), stillPlaying);
    const auto sent = f.server.requestsTo("PUT", QStringLiteral("api/v1/admin/sleep-audio/events/clip-1/classification"));
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(json::decode<SleepAudioClassification>(sent.front().body).classification, QStringLiteral("snoring"));
    // The PUT body carries the classification, and the list is reloaded exactly once afterwards.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/admin/sleep-audio/events")), 1);
}

void TestAdminStore::profileSaveVerifiesThenReloads()
{
    SleepFeatureFixture f;
    f.serveRefresh();
    UserProfile edited = SleepFeatureFixture::profile(false, true);
    edited.goal = QStringLiteral("Marathon");
    f.store->setProfile(edited);
    // The PUT echoes the edit while the GET returns a different goal, so the final goal shows the
    // profile came from the verifying GET.
    f.server.on("PUT", QStringLiteral("api/v1/profile"), jsonAnswer(edited));
    ProfileEnvelope stored;
    stored.user = testUser();
    stored.profile = edited;
    stored.profile.goal = QStringLiteral("Marathon (gespeichert)");
    f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(stored));
    ProfileFeature feature(*f.store, f.feature->settings());
    // runAction reports under the label Profil; success yields the status "Profil abgeschlossen".
    const bool ok = awaitTask(f.store->runAction(u"Profil"_qs, true, [&] { return feature.saveProfile(); }));
    QVERIFY(ok);
    QCOMPARE(f.store->status(), QStringLiteral("Profil abgeschlossen"));
    QCOMPARE(f.store->profile().goal, QStringLiteral("Marathon (gespeichert)"));
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/connectors")), 1);
    // A successful save reloads connectors and fitness once each.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/fitness")), 1);
}

void TestAdminStore::profileSaveRefusesUnpersistedConsent_data()
{
    QTest::addColumn<bool>("putKeepsConsent");
    QTest::addColumn<bool>("getKeepsConsent");
    // One row per place where consent can be lost: the PUT's answer or the verifying GET. Losing
    // it in either one alone refuses the save.
    QTest::newRow("the PUT's answer drops it") << false << true;
    QTest::newRow("the GET after it drops it") << true << false;
}

void TestAdminStore::profileSaveRefusesUnpersistedConsent()
{
    QFETCH(bool, putKeepsConsent);
    QFETCH(bool, getKeepsConsent);
    SleepFeatureFixture f;
    f.serveRefresh();
    const UserProfile edited = SleepFeatureFixture::profile(false, true);
    f.store->setProfile(edited);
    f.serveProfile(SleepFeatureFixture::profile(false, putKeepsConsent), SleepFeatureFixture::profile(false, getKeepsConsent));
    ProfileFeature feature(*f.store, f.feature->settings());
    awaitTask(f.store->runAction(u"Profil"_qs, true, [&] { return feature.saveProfile(); }));
    QCOMPARE(f.store->status(), QStringLiteral("Der Server hat die Aufnahme-Einwilligung nicht bestätigt. Die "
                                               "Mikrofonaufnahme wurde nicht gestartet."));
    // After the refusal the local profile keeps the user's edit; it is not overwritten by the
    // server's answer.
    QCOMPARE(f.store->profile(), edited);
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/profile")), 1);
    // One PUT is sent, but no reload follows the refusal.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/connectors")), 0);
}

// "Profil speichern" against the demo server: PUT, the verifying GET, then the reloads; a fresh
// read of the profile returns the saved edits.
void TestAdminStore::profileSaveOnTheDemoServer()
{
    DemoStore demo;
    // The sleep-sound feature's stand-in hardware, with the settings on the demo account's store.
    SleepFeatureFixture sleep;
    // The sleep-audio feature runs on the demo store with the fixture's hardware; its settings are
    // what ProfileFeature is given.
    SleepAudioFeature audio(*demo.store, {sleep.input, sleep.permission, sleep.power, sleep.player}, sleep.clock,
                            WallClock([&sleep] { return fromQDateTime(sleep.wall); }));
    ProfileFeature feature(*demo.store, audio.settings());
    UserProfile edited = demo.store->profile();
    edited.goal = QStringLiteral("10 km unter 50 Minuten");
    edited.calorieTarget = 2150;
    edited.sleepAudioRecordingConsent = true;
    edited.sleepAudioRetainRecordings = true;
    demo.store->setProfile(edited);
    // Clearing the log leaves only the save's requests, so their order can be checked from index
    // 0.
    demo.requests.clear();
    QVERIFY2(awaitTask(demo.store->runAction(u"Profil"_qs, true, [&] { return feature.saveProfile(); })),
             qPrintable(demo.store->status()));
    QCOMPARE(demo.store->status(), QStringLiteral("Profil abgeschlossen"));
    QCOMPARE(demo.store->profile(), edited);
    const QStringList expected{u"PUT /api/v1/profile"_qs, u"GET /api/v1/profile"_qs};
    // The first two requests are exactly the PUT and the verifying GET; the reloads come after
    // them.
    QCOMPARE(demo.requests.mid(0, 2), expected);
    QVERIFY(demo.requests.contains(u"GET /api/v1/connectors"_qs));

    // Emptying the local profile and refreshing, with a 30-second limit, reads it back from the
    // demo server, proving the edits were kept there.
    demo.store->setProfile({});
    awaitTask(demo.store->refreshData(), std::chrono::seconds(30));
    QCOMPARE(demo.store->profile(), edited);
}

BREVARO_TEST_GUILESS_MAIN(TestAdminStore)

} // namespace brevaro::test

#include "tst_adminstore.moc"
