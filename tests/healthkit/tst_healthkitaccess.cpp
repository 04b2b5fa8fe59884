/*
 * Tests the rules for reaching health data: asking for authorization and applying the answer, the
 * watchdog on an unanswered request, the master-device rule, the device identifier, loading and
 * choosing devices, and acknowledging deletions to the server. Each test builds an AccessFixture,
 * which joins the store fixture, a scripted health store and a manual clock with the writer,
 * state, sync master and access objects. The fixture also plays the sync control, so a test counts
 * what the access rules ask of the sync. Most tests first make this device the master, since
 * several actions are refused elsewhere. Async work is awaited with awaitTask or polled with QTRY
 * macros, and time moves only through clock.advance.
 */
#include "support/HealthStoreFixture.h"
#include "support/ScriptedBridge.h"
#include "support/StoreFixture.h"
#include "support/AwaitTask.h"

#include "async/Clock.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitBridge.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/SyncCursors.h"
#include "healthkit/HealthKitDeletions.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QTest>

namespace brevaro::test {

namespace {

// This device's identifier: becomeMaster and the device lists use it, and the deviceIdentifier
// rows use it as the keychain value.
const QString thisDevice = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Builds one entry of a device list with the given identifier and master flag; every entry gets
// the same name.
HealthKitDevice device(const QString &id, bool master)
{
    HealthKitDevice d;
    d.deviceId = id;
    d.name = QStringLiteral("Pixel");
    d.isMaster = master;
    return d;
}

// Wraps entries in the list type that the fake server answers with, through jsonAnswer, on the
// device endpoints.
HealthKitDevices deviceList(std::vector<HealthKitDevice> devices)
{
    HealthKitDevices list;
    list.devices = std::move(devices);
    return list;
}

// The store, the health store and the pieces of the health-data layer around them.
// The fixture stands for the sync the access rules start: it counts what they ask of it.
struct AccessFixture : StoreFixture, HealthKitSyncControl
{
    // Members are built in declaration order after the StoreFixture base, so health exists before
    // the writer and state exists before master; access gets the writer, master and the fixture
    // itself as its sync control.
    AccessFixture()
        : writer(health.store, *settings)
        , master(*store, state)
        , access(*store, state, writer, master, *this)
    {
        // The store reads this manual clock, so the authorization watchdog fires only when a test
        // advances it.
        store->setClock(clock);
        // What the bridge does at a session reset, for the parts used here without it.
        QObject::connect(store.get(), &TorvaneStore::sessionEnded, &state, [this] { state.resetForSessionEnd(); });
        // The sync master gets the vendor identifier through this hook: whatever a test put in
        // vendorID, or nothing.
        master.vendorDeviceID = [this] { return vendorID; };
    }

    // A test sets fullResyncPending to report a waiting full resync; progressAndLockedDevice needs
    // it for the first-import text.
    bool isFullResyncPending() const override { return fullResyncPending; }
    // Each override below only counts its call, so a test can check how often the access rules
    // asked for each thing.
    void requestHealthKitFullResync() override { ++fullResyncs; }
    void resetHealthKitStreamsIfCatalogChanged() override { ++streamResets; }
    // Completes at once, so nothing ever waits on a real resync.
    QCoro::Task<void> startPendingFullResyncIfNeeded() override { co_return; }
    void cancelHealthKitContinuation() override { ++continuationCancels; }
    void startHealthKitContinuation() override { ++continuationStarts; }
    // No settings review key is ever reported.
    std::optional<QString> settingsReviewKey() const override { return std::nullopt; }
    void scheduleHistoryBackgroundWork() override { ++historyRequests; }
    void returnedFromSettings() override { ++settingsReturns; }

    // The device list must also be marked loaded: masterRule shows the rule fails for a
    // loaded-looking list until that flag is set.
    void becomeMaster()
    {
        signIn();
        store->setHealthKitDeviceID(thisDevice);
        state.setHealthKitDevices({device(thisDevice, true)});
        state.setHealthKitDevicesLoaded(true);
    }

    // Answers the open request by granting every share and read type it asked for, or none when
    // allow is false.
    void answerEverything(bool allow)
    {
        // The request reaches the health store asynchronously after requestHealthKitAuthorization,
        // so this polls until it is there.
        QTRY_VERIFY(health.store->pendingAuthorizationRequest());
        const auto request = *health.store->pendingAuthorizationRequest();
        const QSet<QString> share = allow ? QSet<QString>(request.shareTypes.begin(), request.shareTypes.end()) : QSet<QString>();
        const QSet<QString> read = allow ? QSet<QString>(request.readTypes.begin(), request.readTypes.end()) : QSet<QString>();
        health.store->answerAuthorization(request.id, share, read);
    }

    ManualClock clock;
    HealthStoreFixture health;
    HealthKitWriter writer;
    HealthKitState state;
    HealthKitSyncMaster master;
    HealthKitAccess access;
    std::optional<QString> vendorID;
    // Counters start at zero; tests compare them after one action.
    int streamResets = 0;
    int fullResyncs = 0;
    int continuationCancels = 0;
    int continuationStarts = 0;
    int historyRequests = 0;
    int settingsReturns = 0;
    bool fullResyncPending = false;
};

} // namespace

class HealthKitAccessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestAppliesTheAnswer();
    void watchdogClosesAnUnansweredRequest();
    void requestIsRefusedOffTheMasterAndInDemo();
    void dismissedRequestIsNotCompleted();
    void refreshStoresTheCatalogVersion();
    void progressAndLockedDevice();
    // Qt runs deviceIdentifier once for each row this data function adds.
    void deviceIdentifier_data();
    void deviceIdentifier();
    void masterRule();
    // Qt runs continuationFollowsTheSyncRule once for each row this adds.
    void continuationFollowsTheSyncRule_data();
    void continuationFollowsTheSyncRule();
    void devicesLoadOncePerSession();
    void choosingTheMaster();
    void deletionsAreAcknowledgedOneByOne();
    void bridgeServesTheStoresHooks();
    void failedDeletionIsAcknowledgedAsFailed();
};

void HealthKitAccessTest::requestAppliesTheAnswer()
{
    AccessFixture f;
    f.becomeMaster();
    // A stored read-catalog version of 7 is older than the one an allowed answer stores:
    // afterwards the setting reads 8 and the streams are reset once, with no full resync.
    f.settings->setValue(healthKitReadCatalogKey(QStringLiteral("user-1")), 7);
    f.access.requestHealthKitAuthorization();
    QVERIFY(f.state.isHealthKitAuthorizationInProgress());
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Freigabe wird geöffnet …"));
    // The trigger moves when a request is opened; it must be unchanged after the second call.
    const int token = f.state.healthKitAuthorizationTrigger();
    // A second request while the first is open changes nothing.
    f.access.requestHealthKitAuthorization();
    QCOMPARE(f.state.healthKitAuthorizationTrigger(), token);
    f.answerEverything(true);
    QTRY_VERIFY(!f.state.isHealthKitAuthorizationInProgress());
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Schreibzugriff freigegeben · Synchronisierung startet"));
    QCOMPARE(f.state.healthKitAccess(), HealthKitAccessState::authorized);
    QCOMPARE(f.state.healthKitAuthorizationRequestState(), HealthKitAuthorizationRequestState::unnecessary);
    QCOMPARE(f.settings->value(healthKitReadCatalogKey(QStringLiteral("user-1"))).toInt(), 8);
    QCOMPARE(f.streamResets, 1);
    QCOMPARE(f.fullResyncs, 0);
    // The watchdog stops once the answer is applied; QTRY allows for it stopping asynchronously.
    QTRY_VERIFY(!f.access.watchdog().isRunning());
}

void HealthKitAccessTest::watchdogClosesAnUnansweredRequest()
{
    AccessFixture f;
    f.becomeMaster();
    f.settings->setValue(healthKitReadCatalogKey(QStringLiteral("user-1")), 8);
    // With a request due, the access needs a full backfill, so even the late refusal below asks
    // for one full resync.
    f.state.setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::shouldRequest);
    f.access.requestHealthKitAuthorization();
    QVERIFY(f.access.needsFullBackfill());
    QTRY_VERIFY(f.health.store->pendingAuthorizationRequest());
    // One second short of the watchdog's limit: the request must still be open.
    f.clock.advance(std::chrono::seconds(89));
    // Lets queued work run, so the check shows the watchdog has not fired rather than that it has
    // not yet been processed.
    QTest::qWait(10);
    QVERIFY(f.state.isHealthKitAuthorizationInProgress());
    // The ninetieth second closes the request with the still-open status.
    f.clock.advance(std::chrono::seconds(1));
    QTRY_VERIFY(!f.state.isHealthKitAuthorizationInProgress());
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Freigabe noch offen · nach der Rückkehr wird automatisch erneut geprüft"));
    // The late answer of the same request still counts.
    f.answerEverything(false);
    QTRY_COMPARE(f.store->status(), QStringLiteral("HealthKit-Schreibzugriff abgelehnt · lesbare Daten werden trotzdem synchronisiert"));
    QCOMPARE(f.fullResyncs, 1);
}

void HealthKitAccessTest::requestIsRefusedOffTheMasterAndInDemo()
{
    AccessFixture f;
    // Signed in, but with no device list loaded this device is not master, so the request only
    // sets a status and opens nothing.
    f.signIn();
    f.access.requestHealthKitAuthorization();
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Freigabe und Sync erfolgen auf dem ausgewählten Master-Gerät"));
    QVERIFY(!f.state.isHealthKitAuthorizationInProgress());
    // In a demo session the request reports an error, and no request ever reaches the health
    // store.
    f.store->setIsDemoSession(true);
    f.access.requestHealthKitAuthorization();
    QCOMPARE(f.store->errorMessage().value_or(QString()),
             QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte Vorschau verfügbar."));
    QVERIFY(!f.health.store->pendingAuthorizationRequest());
}

void HealthKitAccessTest::dismissedRequestIsNotCompleted()
{
    AccessFixture f;
    f.becomeMaster();
    f.access.requestHealthKitAuthorization();
    QTRY_VERIFY(f.health.store->pendingAuthorizationRequest());
    // Dismissing is not an answer: the status says the request was not completed and the access
    // stays undetermined.
    f.health.store->dismissAuthorization(f.health.store->pendingAuthorizationRequest()->id);
    QTRY_COMPARE(f.store->status(), QStringLiteral("HealthKit-Freigabe wurde nicht abgeschlossen"));
    QVERIFY(!f.state.isHealthKitAuthorizationInProgress());
    QCOMPARE(f.state.healthKitAccess(), HealthKitAccessState::notDetermined);
}

void HealthKitAccessTest::refreshStoresTheCatalogVersion()
{
    AccessFixture f;
    f.becomeMaster();
    // All types granted but the catalog version is old, so the master still reports that a request
    // is needed until the refresh has run.
    f.health.grantAll();
    f.settings->setValue(healthKitReadCatalogKey(QStringLiteral("user-1")), 7);
    QVERIFY(f.master.needsHealthKitAuthorizationRequest());
    awaitTask(f.access.refreshHealthKitAccess());
    QCOMPARE(f.state.healthKitAccess(), HealthKitAccessState::authorized);
    QCOMPARE(f.state.healthKitAuthorizationRequestState(), HealthKitAuthorizationRequestState::unnecessary);
    QCOMPARE(f.settings->value(healthKitReadCatalogKey(QStringLiteral("user-1"))).toInt(), 8);
    QCOMPARE(f.streamResets, 1);
    QVERIFY(!f.master.needsHealthKitAuthorizationRequest());
    // Background delivery is enabled by a task of the writer; once it ends the step count type
    // must be registered.
    QTRY_VERIFY(!f.writer.backgroundDeliveryTask.isRunning());
    QVERIFY(f.health.store->isBackgroundDeliveryEnabled(QStringLiteral("HKQuantityTypeIdentifierStepCount")));

    // Reviewing the access opens the page with every type and its current answer.
    f.access.openHealthKitSettings();
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Zugriff wird in den iOS-Einstellungen geprüft"));
    QVERIFY(f.state.healthKitSettingsReviewPending);
    QTRY_VERIFY(f.health.store->pendingAuthorizationRequest());
    QCOMPARE(f.health.store->pendingAuthorizationRequest()->shareTypes.size(), 34);
    // Closing it is coming back from the settings, whatever it answered.
    QCOMPARE(f.settingsReturns, 0);
    f.answerEverything(false);
    QTRY_COMPARE(f.settingsReturns, 1);
}

void HealthKitAccessTest::progressAndLockedDevice()
{
    AccessFixture f;
    f.becomeMaster();
    QVERIFY(!f.access.healthKitProgressText());
    // The first-import text appears only while a full resync is pending; before that there is
    // none.
    f.fullResyncPending = true;
    const auto &streams = healthKitSyncStreamIDs();
    HealthKitSyncSettings progress(*f.settings, QStringLiteral("user-1"));
    // Marks the first ten sync stream IDs complete in this user's sync settings; the text counts
    // them against the total it shows.
    for (int i = 0; i < 10; ++i)
        progress.setComplete(streams[i]);
    QCOMPARE(f.access.healthKitProgressText().value(), QStringLiteral("Erstimport: 10 von 28 Datenströmen historisch vollständig"));
    // Only the locked error is taken: a health store error with another code and a plain runtime
    // error return false and cancel nothing.
    QVERIFY(!f.access.handleProtectedHealthDataError(std::make_exception_ptr(HealthStoreError(5, QStringLiteral("x")))));
    QVERIFY(!f.access.handleProtectedHealthDataError(std::make_exception_ptr(std::runtime_error("6"))));
    QCOMPARE(f.continuationCancels, 0);
    // The locked error sets the waiting state, cancels the continuation once and replaces the
    // progress text with the unlock notice.
    QVERIFY(f.access.handleProtectedHealthDataError(std::make_exception_ptr(HealthStoreError::locked())));
    QVERIFY(f.state.healthKitWaitingForUnlock());
    QCOMPARE(f.continuationCancels, 1);
    QCOMPARE(f.access.healthKitProgressText().value(),
             QStringLiteral("Lesen aus Apple Health wartet auf das Entsperren. Andere Aktualisierungen laufen weiter."));
    // Waiting stays while the device is still locked; it ends once it is open again.
    f.health.store->setProtectedDataAvailable(false);
    QVERIFY(!f.access.isProtectedHealthDataAvailable());
    f.health.store->setProtectedDataAvailable(true);
    QVERIFY(f.access.isProtectedHealthDataAvailable());
    QVERIFY(!f.state.healthKitWaitingForUnlock());
}

void HealthKitAccessTest::deviceIdentifier_data()
{
    // Per row: the keychain item (null means none saved), the legacy setting, the vendor
    // identifier, and the expected result, empty meaning a newly made identifier.
    QTest::addColumn<QString>("keychain");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("expected");
    const QString legacy = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    // A keychain item wins even when the legacy value matches the vendor identifier.
    QTest::newRow("keychain wins") << thisDevice << legacy << legacy << thisDevice;
    // Without a keychain item the legacy value is taken when the vendor identifier equals it.
    QTest::newRow("legacy of this machine") << QString() << legacy << legacy << legacy;
    // A legacy value whose vendor identifier differs is not taken, so a new identifier is made.
    QTest::newRow("legacy of another machine") << QString() << legacy << QStringLiteral("OTHER") << QString();
    QTest::newRow("no vendor identifier") << QString() << legacy << QString() << QString();
    // The empty string is not null, so an empty keychain item is saved; it is not used as an
    // identifier and a new one is made.
    QTest::newRow("empty keychain item") << QStringLiteral("") << QString() << legacy << QString();
}

void HealthKitAccessTest::deviceIdentifier()
{
    QFETCH(QString, keychain);
    QFETCH(QString, legacy);
    QFETCH(QString, vendor);
    QFETCH(QString, expected);
    AccessFixture f;
    // Only a null string skips saving; the empty string in the last row is saved.
    if (!keychain.isNull())
        awaitTask(f.store->keychain().save(keychain, QStringLiteral("healthkit-device-id"), false, true));
    if (!legacy.isEmpty())
        f.settings->setValue(QStringLiteral("brevaro.healthkit-device-id"), legacy);
    if (!vendor.isEmpty())
        f.vendorID = vendor;
    const QString identifier = awaitTask(f.master.loadHealthKitDeviceID());
    if (expected.isEmpty()) {
        // A new identifier differs from both stored values, parses as a UUID and is in upper case.
        QVERIFY(identifier != legacy && identifier != keychain);
        QVERIFY(!QUuid::fromString(identifier).isNull());
        QCOMPARE(identifier, identifier.toUpper());
    } else {
        QCOMPARE(identifier, expected);
    }
    // In every row the chosen identifier ends up in the keychain and the legacy setting is
    // removed.
    QCOMPARE(awaitTask(f.store->keychain().read(QStringLiteral("healthkit-device-id"), false)).value_or(QString()), identifier);
    QVERIFY(!f.settings->contains(QStringLiteral("brevaro.healthkit-device-id")));
}

void HealthKitAccessTest::masterRule()
{
    AccessFixture f;
    f.signIn();
    f.store->setHealthKitDeviceID(thisDevice);
    f.state.setHealthKitDevices({device(thisDevice, true)});
    // The list names this device as master, but it is not loaded yet, so the rule does not hold.
    QVERIFY(!f.master.isHealthKitMasterDevice());
    f.state.setHealthKitDevicesLoaded(true);
    QVERIFY(f.master.isHealthKitMasterDevice());
    // The same identifier listed twice, once not master, is not master.
    f.state.setHealthKitDevices({device(thisDevice, false), device(thisDevice, true)});
    QVERIFY(!f.master.isHealthKitMasterDevice());
    // Another device as master, and an empty list, are not master either.
    f.state.setHealthKitDevices({device(QStringLiteral("other"), true)});
    QVERIFY(!f.master.isHealthKitMasterDevice());
    f.state.setHealthKitDevices({});
    QVERIFY(!f.master.isHealthKitMasterDevice());
}

void HealthKitAccessTest::continuationFollowsTheSyncRule_data()
{
    QTest::addColumn<std::function<void(AccessFixture &)>>("change");
    QTest::addColumn<bool>("continues");
    // The unchanged master is the only row expected to continue; every other row breaks one
    // condition.
    QTest::newRow("master") << std::function<void(AccessFixture &)>([](AccessFixture &) {}) << true;
    QTest::newRow("another device is master") << std::function<void(AccessFixture &)>([](AccessFixture &f) {
        f.state.setHealthKitDevices({device(thisDevice, false), device(QStringLiteral("other"), true)});
    }) << false;
    QTest::newRow("demo session")
        << std::function<void(AccessFixture &)>([](AccessFixture &f) { f.store->setIsDemoSession(true); }) << false;
    QTest::newRow("access to request") << std::function<void(AccessFixture &)>([](AccessFixture &f) {
        f.state.setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::shouldRequest);
    }) << false;
    QTest::newRow("request open") << std::function<void(AccessFixture &)>([](AccessFixture &f) {
        f.state.setIsHealthKitAuthorizationInProgress(true);
    }) << false;
}

// After a run with history left, the continuation and the history task are asked for only where a
// sync could start on its own now: the master may have moved while the run went.
void HealthKitAccessTest::continuationFollowsTheSyncRule()
{
    QFETCH(std::function<void(AccessFixture &)>, change);
    QFETCH(bool, continues);
    AccessFixture f;
    f.becomeMaster();
    // Starts from a current catalog version and authorized access with no request due, so only the
    // row's change can stop the continuation.
    f.settings->setValue(healthKitReadCatalogKey(QStringLiteral("user-1")), healthKitReadCatalogVersion);
    f.state.setHealthKitAccess(HealthKitAccessState::authorized);
    f.state.setHealthKitAuthorizationRequestState(HealthKitAuthorizationRequestState::unnecessary);
    change(f);
    // The true flag says the run left history behind; the current session generation keeps the
    // call from being taken as stale.
    f.access.scheduleHealthKitContinuationIfNeeded(f.store->sessionGeneration(), true);
    QCOMPARE(f.historyRequests, continues ? 1 : 0);
    QCOMPARE(f.continuationStarts, continues ? 1 : 0);
}

void HealthKitAccessTest::devicesLoadOncePerSession()
{
    AccessFixture f;
    f.signIn();
    f.server.on("GET", QStringLiteral("api/v1/healthkit/devices"), jsonAnswer(deviceList({device(thisDevice, true)})));
    awaitTask(f.master.loadHealthKitDevices());
    QVERIFY(f.state.healthKitDevicesLoaded());
    QCOMPARE(f.state.healthKitDevices().size(), size_t(1));
    // Loading makes a device identifier on the way and sends it in the request header.
    QVERIFY(!f.store->healthKitDeviceID().isEmpty());
    const auto sent = f.server.requestsTo("GET", QStringLiteral("api/v1/healthkit/devices"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(QString::fromUtf8(sent[0].header("X-Brevaro-Device-ID")).isEmpty(), false);
    // A second load in the same session sends nothing.
    awaitTask(f.master.loadHealthKitDevices());
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/healthkit/devices")), 1);
    // After a session reset the next load asks again; an answer for a signed-out session is dropped.
    f.store->resetSessionState();
    // The next answer comes only after a delay, so the session can be reset while this load waits.
    f.server.on("GET", QStringLiteral("api/v1/healthkit/devices"), jsonAnswer(deviceList({device(thisDevice, true)})).after(lateAnswer));
    f.signIn();
    auto load = f.master.loadHealthKitDevices();
    QTRY_COMPARE(f.requestCount("GET", QStringLiteral("api/v1/healthkit/devices")), 2);
    f.store->resetSessionState();
    awaitTask(std::move(load));
    // The answer arrived for a reset session, so it is dropped and the list stays unloaded.
    QVERIFY(!f.state.healthKitDevicesLoaded());
    // No request in a demo session.
    f.store->setIsDemoSession(true);
    awaitTask(f.master.loadHealthKitDevices());
    awaitTask(f.master.refreshHealthKitDevices());
    // Neither load nor refresh sends a request in a demo session, so the count stays at two.
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/healthkit/devices")), 2);
}

void HealthKitAccessTest::choosingTheMaster()
{
    AccessFixture f;
    f.becomeMaster();
    // The server answers with another device as master, so after the action this device is no
    // longer master.
    f.server.on("PUT", QStringLiteral("api/v1/healthkit/devices/master"),
                jsonAnswer(deviceList({device(thisDevice, false), device(QStringLiteral("other"), true)})));
    QVERIFY(awaitTask(f.store->runAction(QStringLiteral("HealthKit-Sync-Master"), true,
                                         [&] { return f.master.setHealthKitMaster(QStringLiteral("other")); })));
    QCOMPARE(f.store->status(), QStringLiteral("HealthKit-Sync-Master abgeschlossen"));
    QVERIFY(!f.master.isHealthKitMasterDevice());
    QVERIFY(f.server.requestsTo("PUT", QStringLiteral("api/v1/healthkit/devices/master"))[0].body.contains("other"));
    // Confirming sends a PUT whose answer makes this device master again.
    f.server.on("PUT", QStringLiteral("api/v1/healthkit/devices/master"), jsonAnswer(deviceList({device(thisDevice, true)})));
    awaitTask(f.master.confirmHealthKitMaster());
    QCOMPARE(f.store->status(), QStringLiteral("Dieses Gerät ist jetzt HealthKit-Sync-Master"));
    QVERIFY(f.master.isHealthKitMasterDevice());
    // In a demo session confirming sends no PUT: the count stays at two.
    f.store->setIsDemoSession(true);
    awaitTask(f.master.confirmHealthKitMaster());
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/healthkit/devices/master")), 2);
}

void HealthKitAccessTest::deletionsAreAcknowledgedOneByOne()
{
    AccessFixture f;
    f.becomeMaster();
    f.server.on("GET", QStringLiteral("api/v1/bridge/deletions"),
                FakeAnswer::json(200, R"([{"id":"d1","source":"garmin"},{"id":"d2","source":"garmin"}])"));
    f.server.on("POST", QStringLiteral("api/v1/bridge/deletions/ack"), FakeAnswer::json(200, "{}"));
    // The remembered workout must be gone once the deletions are applied.
    f.writer.rememberWorkout(QStringLiteral("brevaro:w"));
    awaitTask(syncHealthKitDeletions(f.writer, f.store->apiClient()));
    const auto acks = f.server.requestsTo("POST", QStringLiteral("api/v1/bridge/deletions/ack"));
    QCOMPARE(acks.size(), 2);
    // Each deletion is acknowledged in its own POST, in the order the server listed them.
    QCOMPARE(acks[0].body, QByteArray(R"({"ids":["d1"],"success":true,"error":""})"));
    QCOMPARE(acks[1].body, QByteArray(R"({"ids":["d2"],"success":true,"error":""})"));
    QVERIFY(f.writer.importedWorkoutIDs().empty());

    // An empty list sends no acknowledgement at all.
    f.server.on("GET", QStringLiteral("api/v1/bridge/deletions"), FakeAnswer::json(200, "[]"));
    awaitTask(syncHealthKitDeletions(f.writer, f.store->apiClient()));
    QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/bridge/deletions/ack")), 2);
}

void HealthKitAccessTest::failedDeletionIsAcknowledgedAsFailed()
{
    AccessFixture f;
    f.becomeMaster();
    f.server.on("GET", QStringLiteral("api/v1/bridge/deletions"),
                FakeAnswer::json(200, R"([{"id":"d1","source":"a"},{"id":"d2","source":"b"}])"));
    f.server.on("POST", QStringLiteral("api/v1/bridge/deletions/ack"), FakeAnswer::json(200, "{}"));
    // With protected data unavailable the first deletion fails: it is acknowledged as failed with
    // the locked message, the error is thrown, and the second is never acknowledged.
    f.health.store->setProtectedDataAvailable(false);
    QVERIFY_THROWS_EXCEPTION(HealthStoreError, awaitTask(syncHealthKitDeletions(f.writer, f.store->apiClient())));
    const auto acks = f.server.requestsTo("POST", QStringLiteral("api/v1/bridge/deletions/ack"));
    QCOMPARE(acks.size(), 1);
    QCOMPARE(acks[0].body, QByteArray(R"({"ids":["d1"],"success":false,"error":"Die Gesundheitsdaten sind gesperrt, solange das Gerät gesperrt ist."})"));
}

void HealthKitAccessTest::bridgeServesTheStoresHooks()
{
    StoreFixture f;
    HealthStoreFixture health;
    // Making the bridge registers it as the store's health-data hooks.
    const auto made = scriptedBridge(*f.store, *f.features, health.store);
    HealthKitBridge &bridge = *made;
    QCOMPARE(f.store->healthKitHooks(), &bridge);
    // Made, the bridge leaves the health store closed: the app connects it after its first frame.
    QVERIFY(!QFileInfo::exists(health.store->path()));
    QCOMPARE(bridge.state().healthKitAccess(), HealthKitAccessState::checking);
    // Reader and writer work on the health store the bridge was given: what it holds, the reader reads.
    QCOMPARE(bridge.writer().store(), health.store);
    health.grantAll();
    // One step count sample is saved in the health store; the reader must return it as one
    // measurement with its value.
    health.store->saveNow({health.quantity("HKQuantityTypeIdentifierStepCount", 120, "count", 100, 160)});
    const HealthKitImport read = awaitTask(bridge.reader().readSamples(std::nullopt, at(0), at(1000)));
    QCOMPARE(read.measurements.size(), std::size_t(1));
    QCOMPARE(read.measurements.front().value, 120.0);
    // The session reset puts back the access state that the writer reads.
    f.signIn();
    f.store->resetSessionState();
    // The grant above makes the restored access authorized.
    QCOMPARE(bridge.state().healthKitAccess(), HealthKitAccessState::authorized);
    // Devices load through the store's maintenance path with an identifier made on the way.
    f.signIn();
    f.server.on("GET", QStringLiteral("api/v1/healthkit/devices"), jsonAnswer(deviceList({})));
    awaitTask(bridge.loadHealthKitDevices());
    QVERIFY(bridge.state().healthKitDevicesLoaded());
    // Loading through the bridge made a device identifier; the empty list leaves this device not
    // master.
    QVERIFY(!f.store->healthKitDeviceID().isEmpty());
    QVERIFY(!bridge.isHealthKitMasterDevice());
    // The background-delivery answer reaches the store's message.
    // Connecting publishes the access and starts the change notices and background delivery.
    health.store->setBackgroundDeliveryFailures({QStringLiteral("HKQuantityTypeIdentifierStepCount")});
    bridge.state().setHealthKitAccess(HealthKitAccessState::checking);
    bridge.connectHealthStore();
    QCOMPARE(bridge.state().healthKitAccess(), HealthKitAccessState::authorized);
    // Connecting starts one observer query for each observed sample type.
    QCOMPARE(bridge.writer().observerQueries().size(), std::size_t(bridge.writer().observedSampleTypes().size()));
    // The failed background delivery for step count reaches the state asynchronously as the retry
    // notice.
    QTRY_VERIFY(bridge.state().healthKitBackgroundDeliveryError().has_value());
    QCOMPARE(*bridge.state().healthKitBackgroundDeliveryError(),
             QStringLiteral("HealthKit-Hintergrundmeldungen sind derzeit nicht für alle Datenarten aktiv. Der Abgleich wird "
                            "beim nächsten Öffnen erneut versucht."));
}

BREVARO_TEST_GUILESS_MAIN(HealthKitAccessTest)

} // namespace brevaro::test

#include "tst_healthkitaccess.moc"
