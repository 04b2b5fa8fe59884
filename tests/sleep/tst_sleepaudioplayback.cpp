// The recorded clips: loading, one clip, the playlist and the administration's replay.
#include "support/SleepFeatureFixture.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

// Builds a snoring event whose recording time is a fixed base plus `minute`, so the minute
// argument alone sets the order of events in a list; pass hasAudio false for an event the playlist
// must skip.
SleepAudioEvent soundEvent(const QString &id, int minute, bool hasAudio = true)
{
    SleepAudioEvent e;
    e.id = id;
    e.recordedAt = Timestamp(std::chrono::minutes(29'000'000 + minute));
    e.durationSeconds = 2.5;
    e.classification = QStringLiteral("snoring");
    e.hasAudio = hasAudio;
    return e;
}

// A WAV clip of 1600 equal samples at 16000 Hz, a tenth of a second; the playback tests expect it
// to reach the player as 3200 bytes, two per sample.
QByteArray clip(float value = 0.25f)
{
    return makeWAVClip(std::vector<float>(1600, value), 16000);
}

// Route of a user's clip without the leading slash; recorded request paths carry one, hence the
// "/" prefix in the comparisons below.
QString audioPath(const QString &id)
{
    return QStringLiteral("api/v1/sleep-audio/events/") + id + QStringLiteral("/audio");
}

} // namespace

class TestSleepAudioPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheEvents();
    void playsOneClip();
    void refusesInvalidClips_data();
    void refusesInvalidClips();
    void eventIdStaysOnePathSegment();
    void playlistPlaysClipsOldestFirst();
    void lateCancelledRunLeavesNewerRunAlone();
    void tapDuringPlaylistDownloadPlaysNothing();
    void adminReplaysTheHeldClip();
    void signOutStopsPlayback();
};

void TestSleepAudioPlayback::loadsTheEvents()
{
    SleepFeatureFixture f;
    f.server.on("GET", QStringLiteral("api/v1/sleep-audio/events"),
                jsonAnswer(std::vector<SleepAudioEvent>{soundEvent(QStringLiteral("a"), 1), soundEvent(QStringLiteral("b"), 2, false)}));
    awaitTask(f.feature->playback().loadSleepAudioEvents());
    // Both events are kept, the one without audio included.
    QCOMPARE(f.feature->playback().sleepAudioEvents().size(), 2u);
    // A failure keeps the list and is reported.
    f.server.on("GET", QStringLiteral("api/v1/sleep-audio/events"), FakeAnswer::json(500, "{}"));
    awaitTask(f.feature->playback().loadSleepAudioEvents());
    QCOMPARE(f.feature->playback().sleepAudioEvents().size(), 2u);
    QVERIFY(f.store->errorMessage());
    // A JSON null is an empty list.
    f.server.on("GET", QStringLiteral("api/v1/sleep-audio/events"), FakeAnswer::json(200, "null"));
    awaitTask(f.feature->playback().loadSleepAudioEvents());
    QCOMPARE(f.feature->playback().sleepAudioEvents().size(), 0u);
}

void TestSleepAudioPlayback::playsOneClip()
{
    SleepFeatureFixture f;
    f.server.on("GET", audioPath("a"), FakeAnswer{200, {{"Content-Type", "audio/wav"}}, clip()});
    // Started but not awaited, so the loading marker can be checked while the download is still
    // open.
    QCoro::Task<void> play = f.feature->playback().playSleepAudioClip(QStringLiteral("a"));
    QCOMPARE(f.feature->playback().sleepAudioPlaybackLoadingID(), std::optional<QString>(QStringLiteral("a")));
    awaitTask(std::move(play));
    // The marker is cleared once the clip has been handed to the player.
    QVERIFY(!f.feature->playback().sleepAudioPlaybackLoadingID());
    QCOMPARE(f.player.played.size(), 1u);
    // 1600 samples at two bytes each.
    QCOMPARE(f.player.played[0].size(), 3200);
    QCOMPARE(f.player.rate, 16000);
    QCOMPARE(f.feature->playback().playerEventID(), std::optional<QString>(QStringLiteral("a")));
}

void TestSleepAudioPlayback::refusesInvalidClips_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Der Schlafgeräusch-Clip enthält keine gültige WAV-Aufnahme.");
    // The canonical WAV header is 44 bytes, so 43 bytes cannot hold one.
    QTest::newRow("43 bytes") << clip().left(43) << invalid;
    // Bytes 8 to 11 of a RIFF header carry the form type; replacing it keeps the length but names
    // another format.
    QTest::newRow("not WAVE") << QByteArray(clip()).replace(8, 4, "AVI ") << invalid;
    QByteArray lying = clip();
    // In a 44-byte header bytes 40 and 41 are the low half of the little-endian data-chunk size;
    // setting both to 0xff claims far more data than the 3200 bytes present, and this row expects
    // the playback message rather than the header message.
    lying[40] = '\xff';
    lying[41] = '\xff';
    QTest::newRow("data size beyond the file") << lying
                                               << QStringLiteral("Der Schlafgeräusch-Clip konnte nicht abgespielt werden.");
}

void TestSleepAudioPlayback::refusesInvalidClips()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    SleepFeatureFixture f;
    f.server.on("GET", audioPath("a"), FakeAnswer{200, {{"Content-Type", "audio/wav"}}, bytes});
    awaitTask(f.feature->playback().playSleepAudioClip(QStringLiteral("a")));
    // value_or(QString()) turns a missing error into an empty string, so the comparison fails
    // instead of reading an empty optional.
    QCOMPARE(f.store->errorMessage().value_or(QString()), message);
    QVERIFY(f.player.played.empty());
    // A refused clip must also clear the loading marker.
    QVERIFY(!f.feature->playback().sleepAudioPlaybackLoadingID());
}

void TestSleepAudioPlayback::eventIdStaysOnePathSegment()
{
    SleepFeatureFixture f;
    // Another user's id from the review list: sent as one encoded segment, so the server sees it
    // whole (a path of its own would have collapsed to ".../events/y/audio").
    f.server.on("GET", QStringLiteral("api/v1/admin/sleep-audio/events/x/../y/audio"), FakeAnswer{200, {}, clip()});
    awaitTask(f.feature->playback().playAdminSleepAudioClip(QStringLiteral("x/../y")));
    // The recorded path still holds the dot segments, so nothing on the way normalized them.
    QCOMPARE(f.server.requests().at(0).path, QStringLiteral("/api/v1/admin/sleep-audio/events/x/../y/audio"));
    QCOMPARE(f.player.played.size(), 1u);
}

void TestSleepAudioPlayback::playlistPlaysClipsOldestFirst()
{
    SleepFeatureFixture f;
    // Given out of order and with one event lacking audio: the playlist must sort by time and skip
    // "none", so only two downloads happen.
    f.feature->playback().setSleepAudioEvents({soundEvent(QStringLiteral("late"), 9), soundEvent(QStringLiteral("none"), 1, false), soundEvent(QStringLiteral("early"), 2)});
    f.server.on("GET", audioPath("early"), FakeAnswer{200, {}, clip(0.1f)});
    f.server.on("GET", audioPath("late"), FakeAnswer{200, {}, clip(0.2f)});
    f.feature->playback().toggleSleepAudioPlaylist();
    QVERIFY(f.feature->playback().sleepAudioPlaylistPlaying());
    QTRY_COMPARE(f.player.played.size(), 1u);
    // The next clip waits until this one has ended.
    f.clock.advance(std::chrono::milliseconds(150));
    QCOMPARE(f.player.played.size(), 1u);
    f.player.finish();
    f.clock.advance(std::chrono::milliseconds(150));
    QTRY_COMPARE(f.player.played.size(), 2u);
    f.player.finish();
    f.clock.advance(std::chrono::milliseconds(150));
    // After the last clip the playlist flag drops by itself.
    QTRY_VERIFY(!f.feature->playback().sleepAudioPlaylistPlaying());
    QCOMPARE(f.server.requests().at(0).path, QStringLiteral("/") + audioPath("early"));
    QCOMPARE(f.server.requests().at(1).path, QStringLiteral("/") + audioPath("late"));
    QCOMPARE(f.server.requests().size(), 2u);
}

void TestSleepAudioPlayback::lateCancelledRunLeavesNewerRunAlone()
{
    SleepFeatureFixture f;
    f.feature->playback().setSleepAudioEvents({soundEvent(QStringLiteral("a"), 1), soundEvent(QStringLiteral("b"), 2)});
    // The download for "a" is held back by lateAnswer, so the first run is still waiting when it
    // is stopped.
    f.server.on("GET", audioPath("a"), FakeAnswer{200, {}, clip()}.after(lateAnswer));
    f.server.on("GET", audioPath("b"), FakeAnswer{200, {}, clip()});
    // Start, stop and start again while the first run still waits for its download.
    f.feature->playback().toggleSleepAudioPlaylist();
    QVERIFY(f.server.waitForRequests(1));
    f.feature->playback().toggleSleepAudioPlaylist();
    QVERIFY(!f.feature->playback().sleepAudioPlaylistPlaying());
    f.feature->playback().toggleSleepAudioPlaylist();
    QVERIFY(f.feature->playback().sleepAudioPlaylistPlaying());
    // The second run starts from the oldest event again, so its request is the second one for "a".
    QVERIFY(f.server.waitForRequests(2));
    // The first run ends (its download is cancelled); the second run's flag and marker stay.
    QTRY_VERIFY(f.server.requests().at(0).aborted);
    QCoreApplication::processEvents();
    QVERIFY(f.feature->playback().sleepAudioPlaylistPlaying());
    // The loading marker "a" now belongs to the second run; the aborted first run ending late must
    // not clear it.
    QCOMPARE(f.feature->playback().sleepAudioPlaybackLoadingID(), std::optional<QString>(QStringLiteral("a")));
    QVERIFY(f.feature->playback().isPlaylistRunning());
}

void TestSleepAudioPlayback::tapDuringPlaylistDownloadPlaysNothing()
{
    SleepFeatureFixture f;
    f.feature->playback().setSleepAudioEvents({soundEvent(QStringLiteral("a"), 1)});
    // The "a" answer is delayed, so the tap below lands while the playlist is still downloading.
    f.server.on("GET", audioPath("a"), FakeAnswer{200, {}, clip()}.after(lateAnswer));
    f.server.on("GET", audioPath("b"), FakeAnswer{200, {}, clip()});
    f.feature->playback().toggleSleepAudioPlaylist();
    QVERIFY(f.server.waitForRequests(1));
    // The tap stops the playlist and, with the playlist's download still marked as loading, plays
    // nothing.
    awaitTask(f.feature->playback().playSleepAudioClip(QStringLiteral("b")));
    QVERIFY(!f.feature->playback().sleepAudioPlaylistPlaying());
    QVERIFY(f.player.played.empty());
    // The stopped run clears its own marker, so the next tap plays.
    QTRY_VERIFY(!f.feature->playback().sleepAudioPlaybackLoadingID());
    // Same id as the first tap, now played because the marker is gone.
    awaitTask(f.feature->playback().playSleepAudioClip(QStringLiteral("b")));
    QCOMPARE(f.player.played.size(), 1u);
}

void TestSleepAudioPlayback::adminReplaysTheHeldClip()
{
    SleepFeatureFixture f;
    f.server.on("GET", QStringLiteral("api/v1/admin/sleep-audio/events/a/audio"), FakeAnswer{200, {}, clip()});
    awaitTask(f.feature->playback().playAdminSleepAudioClip(QStringLiteral("a")));
    // finish() ends playback, but the clip stays held in the player.
    f.player.finish();
    awaitTask(f.feature->playback().playAdminSleepAudioClip(QStringLiteral("a")));
    // Only one request: the second call for the same id reuses the held clip and restarts it
    // instead of fetching again.
    QCOMPARE(f.server.requests().size(), 1u);
    QCOMPARE(f.player.restarts, 1);
    QVERIFY(f.player.isPlaying());
}

void TestSleepAudioPlayback::signOutStopsPlayback()
{
    SleepFeatureFixture f;
    f.feature->playback().setSleepAudioEvents({soundEvent(QStringLiteral("a"), 1)});
    f.server.on("GET", audioPath("a"), FakeAnswer{200, {}, clip()});
    f.feature->playback().toggleSleepAudioPlaylist();
    QTRY_VERIFY(f.player.isPlaying());
    // Sign-out clears the held clip, the playlist flag, the loaded events and the player's event
    // id before returning, as the checks right after show.
    f.store->resetSessionState();
    QVERIFY(!f.player.hasClip());
    QVERIFY(!f.feature->playback().sleepAudioPlaylistPlaying());
    QVERIFY(f.feature->playback().sleepAudioEvents().empty());
    QVERIFY(!f.feature->playback().playerEventID());
    // The stopped playlist loop only ends once the fake clock moves, after which isPlaylistRunning
    // turns false.
    f.clock.advance(std::chrono::milliseconds(150));
    QTRY_VERIFY(!f.feature->playback().isPlaylistRunning());
}

BREVARO_TEST_GUILESS_MAIN(TestSleepAudioPlayback)

} // namespace brevaro::test

#include "tst_sleepaudioplayback.moc"
