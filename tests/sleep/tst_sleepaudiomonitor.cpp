// The monitor's state machine, driven by synthetic sound on a wall clock that moves with it.
#include "support/SleepAudioFixture.h"
#include "sleep/WaveClip.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

namespace brevaro::test {

// Drives SleepAudioMonitor through MonitorFixture's fake input, power, permission and clock; feed
// and quiet push the given seconds of sound at an amplitude, or of silence, and uploads collects
// finished events.
class TestSleepAudioMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listensOnlyWithBothSwitches_data();
    void listensOnlyWithBothSwitches();
    void unpluggedListensOnlyInManualSession();
    void startFailuresAreShown_data();
    void startFailuresAreShown();
    void userStopPausesUntilWindowEnd_data();
    void userStopPausesUntilWindowEnd();
    void captureBlocksAreDecimatedAndHandedOver();
    void exactlyMinus42DecibelIsQuiet();
    void eventEndsAfterFourTenthsOfQuiet();
    void longSoundIsCutAtTwelveSeconds();
    void breathingPause_data();
    void breathingPause();
    void clipDecision_data();
    void clipDecision();
    void queueHoldsThreeAndDropsTheRest();
    void failedUploadIsReportedAndSkipped();
    void withdrawnSwitchesStopEverything();
    void interruptionShowsNotListening();
};

void TestSleepAudioMonitor::listensOnlyWithBothSwitches_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("consent");
    QTest::newRow("both") << true << true;
    QTest::newRow("no consent") << true << false;
    QTest::newRow("not enabled") << false << true;
}

// Monitoring needs both the enabled switch and consent; the fixture's clock starts inside the
// nightly window, at 23:00 on 2026-03-10 as eventEndsAfterFourTenthsOfQuiet shows.
void TestSleepAudioMonitor::listensOnlyWithBothSwitches()
{
    QFETCH(bool, enabled);
    QFETCH(bool, consent);
    MonitorFixture f;
    f.configure(MonitorFixture::profile(enabled, consent));
    awaitTask(f.monitor.updateMonitoring(f.wall));
    QCOMPARE(f.monitor.isMonitoring(), enabled && consent);
    QCOMPARE(f.input.isRunning(), enabled && consent);
    // Outside the window nothing listens, and a running stream stops.
    f.wall = QDateTime(QDate(2026, 3, 11), QTime(12, 0));
    awaitTask(f.monitor.updateMonitoring(f.wall));
    QVERIFY(!f.monitor.isMonitoring());
    QVERIFY(!f.input.isRunning());
}

// Without charging, automatic listening stays off, but a manual session runs until the window ends
// at 08:00.
void TestSleepAudioMonitor::unpluggedListensOnlyInManualSession()
{
    MonitorFixture f;
    f.power.setCharging(false);
    f.configure(MonitorFixture::profile());
    QVERIFY(!f.monitor.shouldMonitor(f.wall));
    awaitTask(f.monitor.startManualSession(f.wall));
    QVERIFY(f.monitor.isMonitoring());
    QCOMPARE(*f.monitor.manualSessionEnd(), QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
    QVERIFY(f.monitor.shouldMonitor(QDateTime(QDate(2026, 3, 11), QTime(7, 59))));
    // The session ends at 08:00.
    QVERIFY(!f.monitor.shouldMonitor(QDateTime(QDate(2026, 3, 11), QTime(8, 0))));
    // The end is exclusive, and the check at 08:00 also cleared the finished session.
    QVERIFY(!f.monitor.manualSessionEnd());

    // Without consent a manual session is refused and changes nothing.
    MonitorFixture g;
    // Enabled but without consent.
    g.configure(MonitorFixture::profile(true, false));
    QVERIFY_THROWS_EXCEPTION(SleepAudioError, awaitTask(g.monitor.startManualSession(g.wall)));
    QVERIFY(!g.monitor.manualSessionEnd());
}

void TestSleepAudioMonitor::startFailuresAreShown_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no microphone") << 0 << "Das Mikrofon ist derzeit nicht verfügbar.";
    QTest::newRow("no channel") << 1 << "Das Mikrofon ist derzeit nicht verfügbar.";
    QTest::newRow("open fails") << 2 << "Das Mikrofon ist derzeit nicht verfügbar.";
    QTest::newRow("permission refused") << 3 << "Der Mikrofonzugriff ist in den iOS-Einstellungen nicht erlaubt.";
}

// Each fault is set up before the first update; a missing format, zero channels and a failed open
// share one message, a refused permission has its own.
void TestSleepAudioMonitor::startFailuresAreShown()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    MonitorFixture f;
    switch (fault) {
    case 0:
        f.input.setFormat(std::nullopt);
        break;
    case 1:
        f.input.setFormat(AudioInput::Format{48000, 0});
        break;
    case 2:
        f.input.setOpenFails(true);
        break;
    default:
        f.permission.setRefused(true);
    }
    f.configure(MonitorFixture::profile());
    awaitTask(f.monitor.updateMonitoring(f.wall));
    QCOMPARE(f.monitor.lastErrorMessage(), message);
    QVERIFY(!f.monitor.isMonitoring());
    QVERIFY(!f.input.isRunning());
    // A manual session passes the failure on and is not kept.
    QVERIFY_THROWS_EXCEPTION(SleepAudioError, awaitTask(f.monitor.startManualSession(f.wall)));
    QVERIFY(!f.monitor.manualSessionEnd());
}

void TestSleepAudioMonitor::userStopPausesUntilWindowEnd_data()
{
    QTest::addColumn<QTime>("stopAt");
    QTest::addColumn<bool>("paused");
    QTest::newRow("23:00 inside") << QTime(23, 0) << true;
    QTest::newRow("12:00 outside") << QTime(12, 0) << false;
}

// A user stop inside the window pauses automatic listening until that window ends; outside it
// there is nothing to pause.
void TestSleepAudioMonitor::userStopPausesUntilWindowEnd()
{
    QFETCH(QTime, stopAt);
    QFETCH(bool, paused);
    MonitorFixture f;
    f.configure(MonitorFixture::profile());
    f.wall = QDateTime(QDate(2026, 3, 10), stopAt);
    f.monitor.stop(f.wall, false);
    QCOMPARE(f.monitor.automaticPauseUntil().has_value(), paused);
    if (paused) {
        QCOMPARE(*f.monitor.automaticPauseUntil(), QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
        // 03:00 is still before the pause ends, so the update keeps silence.
        awaitTask(f.monitor.updateMonitoring(QDateTime(QDate(2026, 3, 11), QTime(3, 0))));
        QVERIFY(!f.monitor.isMonitoring());
        // The next night listens again.
        awaitTask(f.monitor.updateMonitoring(QDateTime(QDate(2026, 3, 11), QTime(23, 0))));
        QVERIFY(f.monitor.isMonitoring());
    }
}

// The 48 kHz input is reduced to 16 kHz, a factor of three; each reduced block holds 1366 samples,
// about 85.4 ms, which the 85 ms clock step follows.
void TestSleepAudioMonitor::captureBlocksAreDecimatedAndHandedOver()
{
    MonitorFixture f;
    f.configure(MonitorFixture::profile());
    awaitTask(f.monitor.updateMonitoring(f.wall));
    QCOMPARE(f.monitor.sampleRate(), 16000.0);
    // 2 s of loud 48 kHz sound, then 0.5 s of quiet: one event of about 2.4 s at 16 kHz.
    std::vector<float> block(AudioInput::blockFrames);
    // Loud blocks are a sine scaled by 0.2 plus an offset of 0.05; the last five blocks are
    // silent.
    for (int b = 0; b < 25; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = b < 20 ? 0.2f * static_cast<float>(std::sin(static_cast<double>(i) * 0.01)) + 0.05f : 0.0f;
        f.input.feed(block);
        f.wall = f.wall.addMSecs(85);
    }
    // Blocks reach the monitor through the event loop, so nothing is handled before processEvents.
    QCOMPARE(f.uploads.size(), 0u);
    QCoreApplication::processEvents();
    QCOMPARE(f.uploads.size(), 1u);
    // 20 loud blocks of 1366 reduced samples, closed by 5 quiet ones (0.43 s).
    QCOMPARE(f.uploads[0].durationSeconds, 25 * 1366 / 16000.0);
    // Blocks still queued from a stopped stream are dropped.
    f.input.feed(block);
    // Stopping before the queued block is processed discards it, so no second event appears.
    f.monitor.stop(f.wall, false);
    QCoreApplication::processEvents();
    QCOMPARE(f.uploads.size(), 1u);
}

// Finds by single float steps the loudest constant still at or below -42 dB, then shows that this
// level stays quiet while the next float up starts an event.
void TestSleepAudioMonitor::exactlyMinus42DecibelIsQuiet()
{
    // The largest constant whose level is still -42 dB or lower in 32-bit arithmetic.
    std::vector<float> block(MonitorFixture::blockSamples);
    // Starts near 10^(-42/20); the two loops below settle the exact boundary.
    float value = 0.0079432823f;
    auto levelOf = [&](float v) {
        std::fill(block.begin(), block.end(), v);
        return soundLevelDb(block);
    };
    // Step down until the level is at most -42 dB, then up while the next value still is.
    while (levelOf(value) > -42.0f)
        value = std::nextafter(value, 0.0f);
    while (levelOf(std::nextafter(value, 1.0f)) <= -42.0f)
        value = std::nextafter(value, 1.0f);

    MonitorFixture f;
    f.configure(MonitorFixture::profile());
    std::fill(block.begin(), block.end(), value);
    // 200 blocks at the boundary followed by a second of quiet produce no event.
    for (int i = 0; i < 200; ++i)
        f.monitor.processSamples(block);
    f.quiet(1);
    QCOMPARE(f.uploads.size(), 0u);
    // One float louder counts as sound, and 0.4 s of quiet then closes it as an event.
    std::fill(block.begin(), block.end(), std::nextafter(value, 1.0f));
    f.monitor.processSamples(block);
    f.quiet(0.4);
    QCOMPARE(f.uploads.size(), 1u);
}

void TestSleepAudioMonitor::eventEndsAfterFourTenthsOfQuiet()
{
    MonitorFixture f;
    f.configure(MonitorFixture::profile());
    // 1.0 s of sound; 0.3 s of quiet is not enough to end it, the next 0.1 s is.
    f.feed(1.0, 0.1f);
    f.quiet(0.3);
    QCOMPARE(f.uploads.size(), 0u);
    f.quiet(0.1);
    QCOMPARE(f.uploads.size(), 1u);
    const SleepAudioEventUpload &event = f.uploads[0];
    // The duration includes the quiet tail: 1.0 + 0.4 = 1.4 s.
    QCOMPARE(event.durationSeconds, 1.4);
    QCOMPARE(event.recordedAt,
             Timestamp(std::chrono::milliseconds(QDateTime(QDate(2026, 3, 10), QTime(23, 0)).toMSecsSinceEpoch())));
    // A first event has no earlier event to measure a pause from.
    QCOMPARE(event.pauseCandidateSeconds, 0.0);
    // No clip unless asked for.
    QVERIFY(!event.audioBase64);
    QVERIFY(!event.audioContentType);
    QCOMPARE(event.detectionMode, QStringLiteral("fuzzy"));
    // A loud block inside the quiet tail keeps the event open.
    f.feed(0.5, 0.1f);
    // The tail restarts at the loud 0.1 s: 0.5 + 0.3 + 0.1 + 0.3 + 0.1 = 1.3 s, with no event
    // after the first 0.3 s of quiet.
    f.quiet(0.3);
    f.feed(0.1, 0.1f);
    f.quiet(0.3);
    QCOMPARE(f.uploads.size(), 1u);
    f.quiet(0.1);
    QCOMPARE(f.uploads.size(), 2u);
    QCOMPARE(f.uploads[1].durationSeconds, 1.3);
}

void TestSleepAudioMonitor::longSoundIsCutAtTwelveSeconds()
{
    MonitorFixture f;
    UserProfile p = MonitorFixture::profile();
    // Retained recordings make events carry their clip.
    p.sleepAudioRetainRecordings = true;
    f.configure(p);
    // 11.9 s stays open; the next 0.1 s reaches 12.0 s and closes the event without any quiet
    // tail.
    f.feed(11.9, 0.1f);
    QCOMPARE(f.uploads.size(), 0u);
    f.feed(0.1, 0.1f);
    QCOMPARE(f.uploads.size(), 1u);
    QCOMPARE(f.uploads[0].durationSeconds, 12.0);
    // The sound goes on: a new event, whose clip is only its own samples.
    f.feed(1.0, 0.1f);
    f.quiet(0.4);
    QCOMPARE(f.uploads.size(), 2u);
    QCOMPARE(f.uploads[1].durationSeconds, 1.4);
    const QByteArray clip = QByteArray::fromBase64(f.uploads[1].audioBase64->toLatin1());
    // A 44-byte WAV header plus 16-bit samples: 1.4 s · 16000 = 22400 samples, 44800 bytes, so
    // none of the first event's samples are in it.
    QCOMPARE(clip.size(), 44 + 2 * 22400);
}

// Gaps from 10 to 90 s inclusive count as a breathing pause; 9.9 and 90.5 s do not.
void TestSleepAudioMonitor::breathingPause_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("pause");
    QTest::newRow("45 s") << 45.0 << 45.0;
    QTest::newRow("10 s") << 10.0 << 10.0;
    QTest::newRow("90 s") << 90.0 << 90.0;
    QTest::newRow("9.9 s") << 9.9 << 0.0;
    QTest::newRow("90.5 s") << 90.5 << 0.0;
}

void TestSleepAudioMonitor::breathingPause()
{
    QFETCH(double, gap);
    QFETCH(double, pause);
    MonitorFixture f;
    UserProfile p = MonitorFixture::profile();
    p.sleepAudioRetainRecordings = true;
    f.configure(p);
    // breath() yields one 2.4 s event classified as breathing, 38400 samples at 16 kHz.
    f.breath();
    QCOMPARE(f.uploads.size(), 1u);
    QCOMPARE(f.uploads[0].classification, QStringLiteral("breathing"));
    // The gap counts from the end of the last loud block; 0.4 s of it closed the first event.
    f.quiet(gap - 0.4);
    f.breath();
    QCOMPARE(f.uploads.size(), 2u);
    const SleepAudioEventUpload &event = f.uploads[1];
    // A pause candidate turns the classification to unknown and the label to
    // breathing_pause_candidate.
    QCOMPARE(event.pauseCandidateSeconds, pause);
    const QByteArray clip = QByteArray::fromBase64(event.audioBase64->toLatin1());
    if (pause > 0) {
        QCOMPARE(event.classification, QStringLiteral("unknown"));
        QCOMPARE(f.monitor.lastEventLabel(), QStringLiteral("breathing_pause_candidate"));
        // Up to 12 s before the event, then the event itself (2.4 s).
        const double preRoll = std::min(gap, 12.0);
        // Gap 45 gives (12 + 2.4) · 16000 = 230400 samples, 460844 bytes with the header; gap 10
        // gives 198400 samples.
        QCOMPARE(clip.size(), 44 + 2 * static_cast<int>(std::lround((preRoll + 2.4) * 16000)));
    } else {
        QCOMPARE(event.classification, QStringLiteral("breathing"));
        QCOMPARE(f.monitor.lastEventLabel(), QStringLiteral("breathing"));
        QCOMPARE(clip.size(), 44 + 2 * 38400);
    }
}

void TestSleepAudioMonitor::clipDecision_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("retain");
    QTest::addColumn<bool>("uploadUnknown");
    QTest::addColumn<float>("amplitude");
    QTest::addColumn<QString>("detectionMode");
    QTest::addColumn<bool>("clip");
    // A low hum is breathing with full confidence; the other sound is unknown.
    QTest::newRow("fuzzy, confident") << "fuzzy" << false << false << 0.03f << "fuzzy" << false;
    QTest::newRow("ai, confident") << "ai" << false << false << 0.03f << "fuzzy" << false;
    QTest::newRow("ai, confident, retained") << "ai" << true << false << 0.03f << "fuzzy" << true;
    QTest::newRow("ai, unknown") << "ai" << false << false << 0.005f << "ai" << true;
    QTest::newRow("fuzzy, unknown, upload unknown") << "fuzzy" << false << true << 0.005f << "fuzzy" << true;
    QTest::newRow("fuzzy, unknown") << "fuzzy" << false << false << 0.005f << "fuzzy" << false;
}

// An amplitude below 0.01 selects a 0.2 s burst with 3000 as third feed argument, otherwise a
// breath. In ai mode an unknown sound is reported as ai with a clip, a confident one stays fuzzy
// with a clip only when retained; in fuzzy mode an unknown sound sends a clip only with
// uploadUnknown.
void TestSleepAudioMonitor::clipDecision()
{
    QFETCH(QString, mode);
    QFETCH(bool, retain);
    QFETCH(bool, uploadUnknown);
    QFETCH(float, amplitude);
    QFETCH(QString, detectionMode);
    QFETCH(bool, clip);
    MonitorFixture f;
    UserProfile p = MonitorFixture::profile();
    p.sleepAudioDetectionMode = mode;
    p.sleepAudioRetainRecordings = retain;
    p.sleepAudioUploadUnknown = uploadUnknown;
    f.configure(p);
    // A short high-pitched burst fits no rule: unknown.
    if (amplitude < 0.01f) {
        f.feed(0.2, 0.05f, 3000);
        f.quiet(0.4);
    } else {
        f.breath();
    }
    QCOMPARE(f.uploads.size(), 1u);
    QCOMPARE(f.uploads[0].detectionMode, detectionMode);
    QCOMPARE(f.uploads[0].audioBase64.has_value(), clip);
    // The content type is set exactly when a clip is sent.
    QCOMPARE(f.uploads[0].audioContentType, clip ? std::optional<QString>(QStringLiteral("audio/wav")) : std::nullopt);
}

// With true as second configure argument, uploads wait for releaseUpload, so the queue can fill;
// uploadsStarted counts uploads the worker has begun.
void TestSleepAudioMonitor::queueHoldsThreeAndDropsTheRest()
{
    MonitorFixture f;
    f.configure(MonitorFixture::profile(), true);
    QSignalSpy uploadTimes(&f.monitor, &SleepAudioMonitor::lastUploadAtChanged);
    f.breath();
    // The worker took the first one at once: it no longer counts.
    QCOMPARE(f.uploadsStarted, 1);
    QCOMPARE(f.monitor.pendingUploadCount(), 0);
    // Three more events wait behind the running upload.
    for (int i = 0; i < 3; ++i) {
        f.quiet(5);
        f.breath();
    }
    QCOMPARE(f.monitor.pendingUploadCount(), 3);
    QVERIFY(f.monitor.lastUploadErrorMessage().isEmpty());
    // A fourth waiting event is dropped and reported as a full queue.
    f.quiet(5);
    f.breath();
    QCOMPARE(f.monitor.pendingUploadCount(), 3);
    QCOMPARE(f.monitor.lastUploadErrorMessage(), QString::fromUtf8(SleepAudioMonitor::queueFullMessage));
    // The waiting three are still sent, one at a time; once one is taken, a new event queues again.
    f.releaseUpload();
    // Releasing finishes the first upload; the worker takes the next, leaving two waiting, and the
    // error is cleared.
    QCOMPARE(f.uploads.size(), 1u);
    QCOMPARE(f.monitor.pendingUploadCount(), 2);
    QVERIFY(f.monitor.lastUploadErrorMessage().isEmpty());
    f.quiet(5);
    f.breath();
    QCOMPARE(f.monitor.pendingUploadCount(), 3);
    // Four releases finish the running upload and the three waiting ones: five of the six events
    // uploaded, each with one lastUploadAtChanged.
    for (int i = 0; i < 4; ++i)
        f.releaseUpload();
    QCOMPARE(f.uploads.size(), 5u);
    QCOMPARE(f.monitor.pendingUploadCount(), 0);
    QCOMPARE(uploadTimes.count(), 5);
    QVERIFY(f.monitor.lastUploadAt().isValid());
}

void TestSleepAudioMonitor::failedUploadIsReportedAndSkipped()
{
    MonitorFixture f;
    f.configure(MonitorFixture::profile());
    // The next upload fails: the error is shown, no upload time is set and the event is not
    // retried; the following event succeeds and clears the error.
    f.failNext = true;
    f.breath();
    QCOMPARE(f.monitor.lastUploadErrorMessage(), QString::fromUtf8(SleepAudioMonitor::uploadFailedMessage));
    QVERIFY(!f.monitor.lastUploadAt().isValid());
    f.quiet(5);
    f.breath();
    QCOMPARE(f.uploads.size(), 1u);
    QVERIFY(f.monitor.lastUploadErrorMessage().isEmpty());
}

void TestSleepAudioMonitor::withdrawnSwitchesStopEverything()
{
    MonitorFixture f;
    f.configure(MonitorFixture::profile(), true);
    awaitTask(f.monitor.updateMonitoring(f.wall));
    QVERIFY(f.monitor.isMonitoring());
    f.breath();
    f.quiet(5);
    f.breath();
    f.feed(1.0, 0.1f);
    // One upload is running and held, one waits, and the last 1.0 s of sound is an event still
    // open.
    QCOMPARE(f.monitor.pendingUploadCount(), 1);
    // Consent withdrawn: listening ends, the open event is dropped, the queue and the running
    // upload are cancelled.
    f.configure(MonitorFixture::profile(true, false), true);
    QVERIFY(!f.monitor.isMonitoring());
    QVERIFY(!f.input.isRunning());
    QCOMPARE(f.monitor.pendingUploadCount(), 0);
    // Releasing the cancelled upload records nothing, and quiet that would close the dropped event
    // starts no new upload.
    f.releaseUpload();
    f.releaseUpload();
    QCOMPARE(f.uploads.size(), 0u);
    f.quiet(0.4);
    QCOMPARE(f.uploadsStarted, 1);

    // Sign-out forgets everything.
    f.configure(MonitorFixture::profile());
    f.breath();
    QCOMPARE(f.uploads.size(), 1u);
    // reset clears configuration, label and upload time; with no configuration, a later breath
    // yields no upload.
    f.monitor.reset();
    QVERIFY(!f.monitor.configuration());
    QVERIFY(f.monitor.lastEventLabel().isEmpty());
    QVERIFY(!f.monitor.lastUploadAt().isValid());
    f.breath();
    QCOMPARE(f.uploads.size(), 1u);
}

// An interruption shows as not listening while the input keeps running; after it ends, monitoring
// resumes without restarting the input, which QTRY_VERIFY waits for.
void TestSleepAudioMonitor::interruptionShowsNotListening()
{
    MonitorFixture f;
    f.configure(MonitorFixture::profile());
    awaitTask(f.monitor.updateMonitoring(f.wall));
    Q_EMIT f.input.interruptionBegan();
    QVERIFY(!f.monitor.isMonitoring());
    QVERIFY(f.input.isRunning());
    Q_EMIT f.input.interruptionEnded();
    QTRY_VERIFY(f.monitor.isMonitoring());
    QCOMPARE(f.input.startCount(), 1);
}

BREVARO_TEST_GUILESS_MAIN(TestSleepAudioMonitor)

} // namespace brevaro::test

#include "tst_sleepaudiomonitor.moc"
