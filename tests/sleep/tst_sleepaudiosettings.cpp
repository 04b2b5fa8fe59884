// The sleep-sound switches, the manual session and the event upload against the fake server.
#include "support/SleepFeatureFixture.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// Error expected when the server does not confirm a requested switch change.
const QString notPersisted =
    QStringLiteral("Der Server hat die Aufnahme-Einwilligung nicht bestätigt. Die Mikrofonaufnahme wurde nicht gestartet.");

// Presses the monitoring button (start or stop) with the monitor configured for `profile`.
void pressMonitoringButton(SleepFeatureFixture &f, const UserProfile &profile)
{
    // Order matters: profile into the store, monitor configured from it, monitoring state computed
    // for f.wall, then the button, so the press acts on a state already derived from profile and
    // clock.
    f.store->setProfile(profile);
    f.feature->configureMonitor(profile);
    awaitTask(f.monitor().updateMonitoring(f.wall));
    awaitTask(f.feature->settings().toggleSleepAudioMonitoring());
}

// Starts the program anew, loads `profile` as the refresh does and tells whether the monitor listens.
bool listensAfterRestart(SleepFeatureFixture &f, const UserProfile &profile)
{
    // restartFeature creates the feature anew; the rest repeats the start-up steps so the result
    // shows whether an earlier button decision survived.
    f.restartFeature();
    f.store->setProfile(profile);
    f.feature->configureMonitor(profile);
    awaitTask(f.monitor().updateMonitoring(f.wall));
    return f.monitor().isMonitoring();
}

} // namespace

class TestSleepAudioSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withdrawingConsentStopsBeforeTheSave();
    void unconfirmedSwitchesFallBack_data();
    void unconfirmedSwitchesFallBack();
    void switchingOnWithoutConsentSendsNothing();
    void startWhileBusySavesNothing();
    void startSavesThenListensUntilEndTime();
    void stopKeepsPendingUploads();
    void restartKeepsTheUsersDecision_data();
    void restartKeepsTheUsersDecision();
    void signOutForgetsTheKeptDecision();
    void foregroundDuringSaveUsesConfirmedSwitches();
    void uploadBodyCarriesTheClip();
    void demoSessionChangesNothing();
};

void TestSleepAudioSettings::withdrawingConsentStopsBeforeTheSave()
{
    SleepFeatureFixture f;
    // All three flags on, so the monitor listens before consent is withdrawn.
    f.store->setProfile(SleepFeatureFixture::profile(true, true, true));
    f.feature->configureMonitor(f.store->profile());
    awaitTask(f.monitor().updateMonitoring(f.wall));
    QVERIFY(f.monitor().isMonitoring());
    UserProfile off = SleepFeatureFixture::profile(false, false);
    // PUT and GET both answer with everything off, so the save itself is confirmed.
    f.serveProfile(off, off);
    bool stoppedBeforeRequest = false;
    // Runs when the PUT reaches the fake server and records whether monitor and microphone input
    // had already stopped by then.
    connect(&f.server, &FakeServer::requestArrived, &f.server,
            [&](int) { stoppedBeforeRequest = !f.monitor().isMonitoring() && !f.input.isRunning(); });
    // Not awaited yet: the checks below see the local state before the server answers.
    QCoro::Task<void> task = f.feature->settings().setSleepAudioRecordingConsent(false);
    // The switches move at once, all four off.
    QVERIFY(!f.store->profile().sleepAudioRecordingConsent);
    QVERIFY(!f.store->profile().sleepAudioEnabled);
    QVERIFY(!f.store->profile().sleepAudioUploadUnknown);
    QVERIFY(!f.store->profile().sleepAudioRetainRecordings);
    QVERIFY(!f.monitor().isMonitoring());
    awaitTask(std::move(task));
    QVERIFY(stoppedBeforeRequest);
    QCOMPARE(f.store->status(), QStringLiteral("Aufnahme-Einwilligung widerrufen"));
    const QJsonObject sent = QJsonDocument::fromJson(f.server.requestsTo("PUT", "api/v1/profile").at(0).body).object();
    // toBool(true) defaults to true, so a missing key fails the comparison just like a true value.
    QCOMPARE(sent.value(QStringLiteral("sleep_audio_recording_consent")).toBool(true), false);
}

void TestSleepAudioSettings::unconfirmedSwitchesFallBack_data()
{
    QTest::addColumn<bool>("putRepeats");
    QTest::addColumn<bool>("getRepeats");
    // In the first row the PUT answer keeps the old switch while the read-back confirms it, in the
    // second the reverse; either disagreement alone must undo the switch.
    QTest::newRow("answer disagrees") << false << true;
    QTest::newRow("read-back disagrees") << true << false;
}

void TestSleepAudioSettings::unconfirmedSwitchesFallBack()
{
    QFETCH(bool, putRepeats);
    QFETCH(bool, getRepeats);
    SleepFeatureFixture f;
    f.store->setProfile(SleepFeatureFixture::profile(false, true));
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    const UserProfile old = SleepFeatureFixture::profile(false, true);
    // putRepeats picks the first profile given to serveProfile, getRepeats the second.
    f.serveProfile(putRepeats ? on : old, getRepeats ? on : old);
    awaitTask(f.feature->settings().setSleepAudioMonitoringEnabled(true));
    QCOMPARE(f.store->errorMessage().value_or(QString()), notPersisted);
    QVERIFY(!f.store->profile().sleepAudioEnabled);
    // Recomputing the monitoring state afterwards must still leave the microphone off.
    awaitTask(f.monitor().updateMonitoring(f.wall));
    QVERIFY(!f.input.isRunning());
}

void TestSleepAudioSettings::switchingOnWithoutConsentSendsNothing()
{
    SleepFeatureFixture f;
    // The default fixture profile has no recording consent, so the switch is refused locally
    // before any request.
    awaitTask(f.feature->settings().setSleepAudioMonitoringEnabled(true));
    QCOMPARE(f.store->errorMessage().value_or(QString()),
             QStringLiteral("Erlaube die Mikrofonaufnahme ausdrücklich, bevor du die Schlafüberwachung aktivierst."));
    QVERIFY(f.server.requests().empty());
    QVERIFY(!f.store->profile().sleepAudioEnabled);
}

void TestSleepAudioSettings::startWhileBusySavesNothing()
{
    SleepFeatureFixture f;
    f.store->setProfile(SleepFeatureFixture::profile(true, true));
    f.feature->configureMonitor(f.store->profile());
    // While the store is busy the button is ignored: no request, no listening and no manual
    // session end.
    f.store->setIsBusy(true);
    awaitTask(f.feature->settings().toggleSleepAudioMonitoring());
    QVERIFY(f.server.requests().empty());
    QVERIFY(!f.monitor().isMonitoring());
    QVERIFY(!f.monitor().manualSessionEnd());
}

void TestSleepAudioSettings::startSavesThenListensUntilEndTime()
{
    SleepFeatureFixture f;
    // Unplugged at noon: only a manual session listens.
    f.power.setCharging(false);
    f.wall = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    f.store->setProfile(on);
    f.serveProfile(on, on);
    // The button saves first, with one PUT and one GET read-back, then starts a manual session
    // running until 08:00.
    awaitTask(f.feature->settings().toggleSleepAudioMonitoring());
    QCOMPARE(f.store->status(), QStringLiteral("Schlafüberwachung läuft bis 08:00"));
    QVERIFY(f.monitor().isMonitoring());
    QCOMPARE(f.requestCount("PUT", QStringLiteral("api/v1/profile")), 1);
    QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/profile")), 1);
}

void TestSleepAudioSettings::stopKeepsPendingUploads()
{
    SleepFeatureFixture f;
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    f.store->setProfile(on);
    f.feature->configureMonitor(on);
    awaitTask(f.monitor().updateMonitoring(f.wall));
    // Upload answers are delayed, so an upload stays pending across the stop.
    f.server.on("POST", QStringLiteral("api/v1/sleep-audio/events"), FakeAnswer::json(200, "{}").after(lateAnswer));
    f.breath();
    f.breath();
    // Two breaths give one pending upload.
    QCOMPARE(f.monitor().pendingUploadCount(), 1);
    awaitTask(f.feature->settings().toggleSleepAudioMonitoring());
    QCOMPARE(f.store->status(), QStringLiteral("Schlafüberwachung beendet"));
    QVERIFY(!f.monitor().isMonitoring());
    // Stopping does not drop the pending upload: it still completes and the count drains to zero.
    QVERIFY(f.server.waitForRequests(2, std::chrono::seconds(10)));
    QTRY_COMPARE(f.monitor().pendingUploadCount(), 0);
}

void TestSleepAudioSettings::restartKeepsTheUsersDecision_data()
{
    QTest::addColumn<bool>("charging");
    QTest::addColumn<QTime>("pressedAt");
    QTest::addColumn<bool>("listening");
    // Charging inside the 22:30–08:00 window: the button stops listening until 08:00.
    QTest::newRow("stop inside the window") << true << QTime(23, 0) << false;
    // Unplugged at noon: the button starts a manual session until 08:00.
    QTest::newRow("manual session") << false << QTime(12, 0) << true;
}

void TestSleepAudioSettings::restartKeepsTheUsersDecision()
{
    QFETCH(bool, charging);
    QFETCH(QTime, pressedAt);
    QFETCH(bool, listening);
    SleepFeatureFixture f;
    f.power.setCharging(charging);
    f.wall = QDateTime(QDate(2026, 3, 10), pressedAt);
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    f.serveProfile(on, on);
    pressMonitoringButton(f, on);
    QCOMPARE(f.monitor().isMonitoring(), listening);

    // Ten minutes later the program restarts; the kept decision must give the same listening
    // state.
    f.wall = f.wall.addSecs(600);
    QCOMPARE(listensAfterRestart(f, on), listening);

    // The decision ends at 08:00: the next evening, charging, the window alone decides again.
    f.power.setCharging(true);
    f.wall = QDateTime(QDate(2026, 3, 11), QTime(23, 0));
    // By the next evening the stored decision has expired, so window and charging decide again,
    // both in the running feature and after a restart.
    awaitTask(f.monitor().updateMonitoring(f.wall));
    QVERIFY(f.monitor().isMonitoring());
    QVERIFY(listensAfterRestart(f, on));
}

void TestSleepAudioSettings::signOutForgetsTheKeptDecision()
{
    SleepFeatureFixture f;
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    // With the fixture's default clock and power the button stops listening, and the decision is
    // written under a "sleep-audio" settings key.
    pressMonitoringButton(f, on);
    QVERIFY(!f.monitor().isMonitoring());
    QVERIFY(!f.settings->allKeys().filter(QStringLiteral("sleep-audio")).isEmpty());

    // Sign-out removes every such key, so after a restart the window and charging decide again and
    // the monitor listens.
    f.store->resetSessionState();
    QCOMPARE(f.settings->allKeys().filter(QStringLiteral("sleep-audio")), QStringList());
    QVERIFY(listensAfterRestart(f, on));
}

void TestSleepAudioSettings::foregroundDuringSaveUsesConfirmedSwitches()
{
    SleepFeatureFixture f;
    const UserProfile off = SleepFeatureFixture::profile(false, true);
    f.store->setProfile(off);
    f.feature->configureMonitor(off);
    const UserProfile on = SleepFeatureFixture::profile(true, true);
    // The PUT answer is delayed, so the save stays open while the refresh below runs.
    f.server.on("PUT", QStringLiteral("api/v1/profile"), jsonAnswer(on).after(lateAnswer));
    ProfileEnvelope envelope;
    envelope.profile = on;
    f.server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
    QCoro::Task<void> save = f.feature->settings().setSleepAudioMonitoringEnabled(true);
    // The switch shows on at once, before the server has confirmed it.
    QVERIFY(f.store->profile().sleepAudioEnabled);
    // The app comes to the foreground while the server has not confirmed the switch yet.
    awaitTask(f.feature->refreshMonitor());
    // The refresh goes by the confirmed switches only, so the microphone stays off.
    QVERIFY(!f.input.isRunning());
    awaitTask(std::move(save));
    QCOMPARE(f.store->status(), QStringLiteral("Schlafüberwachung gespeichert"));
    awaitTask(f.feature->refreshMonitor());
    // After the save has completed, the next refresh starts the input.
    QVERIFY(f.input.isRunning());
}

void TestSleepAudioSettings::uploadBodyCarriesTheClip()
{
    SleepFeatureFixture f;
    // Third flag on; the second half turns it off and expects no clip in the body, so that flag
    // decides whether audio is attached.
    const UserProfile on = SleepFeatureFixture::profile(true, true, true);
    f.store->setProfile(on);
    f.feature->configureMonitor(on);
    f.server.on("POST", QStringLiteral("api/v1/sleep-audio/events"), FakeAnswer::json(200, "{\"status\":\"ok\"}"));
    f.breath();
    QVERIFY(f.server.waitForRequests(1));
    QTRY_VERIFY(f.monitor().lastUploadAt().isValid());
    const RecordedRequest &post = f.server.requests().at(0);
    QCOMPARE(post.header("Authorization"), QByteArray("Bearer tok-1"));
    const QJsonObject body = QJsonDocument::fromJson(post.body).object();
    QCOMPARE(body.value(QStringLiteral("classification")).toString(), QStringLiteral("breathing"));
    QCOMPARE(body.value(QStringLiteral("detection_mode")).toString(), QStringLiteral("fuzzy"));
    QCOMPARE(body.value(QStringLiteral("audio_content_type")).toString(), QStringLiteral("audio/wav"));
    // 2.4 seconds at 16000 Hz is 38400 samples.
    QCOMPARE(body.value(QStringLiteral("duration_seconds")).toDouble(), 2.4);
    const QByteArray clip = QByteArray::fromBase64(body.value(QStringLiteral("audio_base64")).toString().toLatin1());
    QVERIFY(hasWaveTags(clip));
    // A 44-byte WAV header plus two bytes per sample: 44 + 2 × 38400 = 76844 bytes.
    QCOMPARE(clip.size(), 44 + 2 * 38400);

    // Without a clip both fields are left out.
    f.feature->configureMonitor(SleepFeatureFixture::profile(true, true, false));
    // The second breath is placed five seconds later on the wall clock.
    f.wall = f.wall.addSecs(5);
    f.breath();
    QVERIFY(f.server.waitForRequests(2));
    const QJsonObject plain = QJsonDocument::fromJson(f.server.requests().at(1).body).object();
    QVERIFY(!plain.contains(QStringLiteral("audio_base64")));
    QVERIFY(!plain.contains(QStringLiteral("audio_content_type")));
}

void TestSleepAudioSettings::demoSessionChangesNothing()
{
    SleepFeatureFixture f;
    // In a demo session neither switch reaches the server and the consent flag stays off in the
    // profile.
    f.store->setIsDemoSession(true);
    awaitTask(f.feature->settings().setSleepAudioRecordingConsent(true));
    awaitTask(f.feature->settings().setSleepAudioMonitoringEnabled(true));
    QVERIFY(f.server.requests().empty());
    QVERIFY(!f.store->profile().sleepAudioRecordingConsent);
}

BREVARO_TEST_GUILESS_MAIN(TestSleepAudioSettings)

} // namespace brevaro::test

#include "tst_sleepaudiosettings.moc"
