// The watch's connection store and story store: snapshot cache and acceptance, the connection
// texts, the story envelope's limits and freshness, the action queue, media intake and narration.
#include "WatchFixture.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

namespace brevaro::test {

namespace {

// A snapshot with only the account and update time set; every other field keeps its default.
QByteArray snapshotJson(const QString &account, Timestamp updated)
{
    BrevaroWatchSnapshot snapshot;
    snapshot.accountID = account;
    snapshot.updatedAt = updated;
    return encodeWatchJson(snapshot);
}

// A journey with canChoose set and one choice, e1, with an empty point list. An encounter node n1
// is added only when at least one medium id is given, and it carries the given image, audio and
// video ids.
StoryWatchEntry journey(QString id, QString map, QString image = {}, QString audio = {}, QString video = {})
{
    StoryWatchEntry entry;
    entry.id = std::move(id);
    entry.mapId = std::move(map);
    if (!image.isEmpty() || !audio.isEmpty() || !video.isEmpty())
        entry.encounter = StoryNode{QStringLiteral("n1"), QStringLiteral("Am Pass"), {}, {QStringLiteral("T"), image, audio, video}, false};
    entry.canChoose = true;
    StoryEdge edge;
    edge.id = QStringLiteral("e1");
    edge.points = std::vector<StoryPoint>{};
    entry.choices = {edge};
    return entry;
}

QByteArray envelopeJson(const QString &account, Timestamp updated, std::vector<StoryWatchEntry> journeys = {})
{
    return encodeWatchJson(StoryWatchEnvelope{account, updated, std::move(journeys)});
}

// Opens the file for writing, which creates or truncates it, then sets its length to size bytes
// without writing any content. The path is returned even if open failed.
QString makeFile(const QString &folder, const QString &name, qint64 size)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
    return path;
}

// The metadata a story medium arrives with: the account, u1 by default, and the medium's id.
WatchDictionary mediaMetadata(const QString &id, const QString &account = QStringLiteral("u1"))
{
    return {{QStringLiteral("account_id"), account}, {QStringLiteral("story_media_id"), id}};
}

} // namespace

class WatchStoresTest : public QObject
{
    Q_OBJECT

    // The story store accepting an envelope of `journeys` for u1, activated and reachable or not.
    void acceptStories(WatchFixture &f, std::vector<StoryWatchEntry> journeys)
    {
        // The second argument is the account the watch expects. The comparison below confirms that
        // the envelope was accepted.
        f.adventures().apply(envelopeJson(QStringLiteral("u1"), f.now, std::move(journeys)), QStringLiteral("u1"));
        QCOMPARE(f.adventures().accountID(), QStringLiteral("u1"));
    }

    void activateConnection(WatchFixture &f, bool reachable)
    {
        // Reachability is set before either end activates. In the unreachable case, the helper
        // waits only for activation.
        f.pair->setReachable(reachable);
        f.pair->watch->activate();
        f.pair->phone->activate();
        QTRY_COMPARE(f.pair->watch->activationState(), WatchActivationState::activated);
        if (reachable)
            QTRY_VERIFY(f.pair->watch->isReachable());
    }

private Q_SLOTS:
    // German locale, so formatted times and numbers match the expected strings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // ---- snapshot cache and acceptance ----------------------------------------------------------

    void cachedSnapshotRestore_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("restored");
        // Exactly 86'400 s (24 h) old still restores, and one second more is dropped. An empty
        // account is never restored, however fresh the snapshot is.
        QTest::newRow("exactly 24 h") << QStringLiteral("u1") << 86'400 << true;
        QTest::newRow("a second older") << QStringLiteral("u1") << 86'401 << false;
        QTest::newRow("fresh, no account") << QString() << 10 << false;
    }
    void cachedSnapshotRestore()
    {
        QFETCH(QString, account);
        QFETCH(int, age);
        QFETCH(bool, restored);
        WatchFixture f;
        // The cache is written straight into settings. makeStore then builds a store that reads
        // it, as after a restart.
        f.settings.setValue(QString::fromLatin1(WatchStore::cacheKey), snapshotJson(account, f.now - std::chrono::seconds(age)));
        f.makeStore();
        QCOMPARE(f.store->snapshot().accountID == account && !account.isEmpty(), restored);
        QCOMPARE(f.store->connectionText(),
                 restored ? QStringLiteral("Zuletzt vom iPhone aktualisiert") : QStringLiteral("iPhone wird gesucht"));
        // A rejected cache entry is also removed from settings.
        QCOMPARE(f.settings.contains(QString::fromLatin1(WatchStore::cacheKey)), restored);
    }

    void receivedSnapshots()
    {
        WatchFixture f;
        // Only a story envelope: nothing changes.
        f.store->apply({{QStringLiteral("story_snapshot"), envelopeJson(QStringLiteral("u1"), f.now)}});
        QVERIFY(f.adventures().accountID().isEmpty());

        // Snapshot and envelope arrive in one message. The snapshot is five minutes older than the
        // 08:00 clock, so the text reads 07:55.
        f.store->apply({{QStringLiteral("snapshot"), snapshotJson(QStringLiteral("u1"), f.now - std::chrono::minutes(5))},
                        {QStringLiteral("story_snapshot"), envelopeJson(QStringLiteral("u1"), f.now, {journey(QStringLiteral("j1"), QStringLiteral("m1"))})}});
        QCOMPARE(f.store->snapshot().accountID, QStringLiteral("u1"));
        QCOMPARE(f.store->connectionText(), QStringLiteral("Aktualisiert 07:55"));
        QCOMPARE(f.adventures().journeys().size(), std::size_t(1));
        QVERIFY(f.settings.contains(QString::fromLatin1(WatchStore::cacheKey)));
        // The settings file holding the cache must not be readable by group or others.
        QCOMPARE(QFileInfo(f.settings.fileName()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        // Same account: the story state stays (the message too).
        f.adventures().sendFailed();
        f.store->apply({{QStringLiteral("snapshot"), snapshotJson(QStringLiteral("u1"), f.now)}});
        QCOMPARE(f.adventures().message(), QStringLiteral("Noch nicht bestätigt. Bitte erneut versuchen."));
        // Another account resets it.
        f.store->apply({{QStringLiteral("snapshot"), snapshotJson(QStringLiteral("u2"), f.now)}});
        QVERIFY(f.adventures().message().isEmpty());
        QVERIFY(f.adventures().accountID().isEmpty());

        // An undecodable snapshot changes nothing; a stale one empties everything.
        f.store->apply({{QStringLiteral("snapshot"), QByteArray("{")}});
        QCOMPARE(f.store->snapshot().accountID, QStringLiteral("u2"));
        f.store->apply({{QStringLiteral("snapshot"), snapshotJson(QStringLiteral("u2"), f.now - std::chrono::hours(25))}});
        QCOMPARE(f.store->snapshot(), BrevaroWatchSnapshot::empty());
        QCOMPARE(f.store->connectionText(), QStringLiteral("Keine Kontodaten auf der Watch"));
        QVERIFY(!f.settings.contains(QString::fromLatin1(WatchStore::cacheKey)));
    }

    void connectionTexts()
    {
        // No link at all: the store reports connectivity as unavailable, and a refresh request
        // does nothing.
        WatchFixture unsupported(false);
        unsupported.store->activate();
        QCOMPARE(unsupported.store->connectionText(), QStringLiteral("WatchConnectivity nicht verfügbar"));
        unsupported.store->requestRefresh();
        QVERIFY(!unsupported.store->isRefreshing());

        WatchFixture f;
        f.pair->setReachable(false);
        f.pair->phone->activate();
        f.store->activate();
        // Activated, unreachable: the refresh is queued as user info at once.
        QTRY_COMPARE(f.store->connectionText(), QStringLiteral("Aktualisierung ans iPhone vorgemerkt"));
        QVERIFY(!f.store->isRefreshing());

        WatchFixture other;
        // Activation is scripted to end inactive, so the text says the phone is not connected.
        other.pair->watch->scriptActivation(WatchActivationState::inactive);
        other.store->activate();
        QTRY_COMPARE(other.store->connectionText(), QStringLiteral("iPhone nicht verbunden"));

        WatchFixture failing;
        // The phone is reachable but sending fails. isRefreshing stays true until that failure
        // arrives, then the text reports the phone as unreachable and refreshing ends.
        failing.pair->watch->scriptMessageFailure(QStringLiteral("weg"));
        failing.pair->phone->activate();
        failing.store->activate();
        QTRY_VERIFY(failing.pair->watch->isReachable());
        failing.store->requestRefresh();
        QVERIFY(failing.store->isRefreshing());
        QTRY_COMPARE(failing.store->connectionText(), QStringLiteral("iPhone momentan nicht erreichbar"));
        QTRY_VERIFY(!failing.store->isRefreshing());
    }

    // ---- story envelope -------------------------------------------------------------------------

    void envelopeLimits()
    {
        WatchFixture f;
        StoryWatchEntry entry = journey(QStringLiteral("j1"), QStringLiteral("m1"));
        QByteArray json = envelopeJson(QStringLiteral("u1"), f.now, {entry});
        // The mission is padded by exactly the bytes missing to reach 48'000. Each ASCII x adds
        // one byte to the JSON, so the envelope becomes exactly 48'000 bytes, which is accepted.
        entry.mission = QString(48'000 - json.size(), u'x');
        json = envelopeJson(QStringLiteral("u1"), f.now, {entry});
        QCOMPARE(json.size(), 48'000);
        f.adventures().apply(json, QStringLiteral("u1"));
        QCOMPARE(f.adventures().accountID(), QStringLiteral("u1"));
        // Accepting an envelope writes snapshot.json into the story folder.
        QVERIFY(QFile::exists(QDir(f.storyFolder()).filePath(QStringLiteral("snapshot.json"))));
        entry.mission += u'x';
        f.adventures().apply(envelopeJson(QStringLiteral("u1"), f.now, {entry}), QStringLiteral("u1"));
        // One byte over the limit is refused, and the store also drops the state accepted before
        // and removes the whole story folder.
        QVERIFY(f.adventures().accountID().isEmpty());
        QVERIFY(!QDir(f.storyFolder()).exists());

        // An envelope exactly 24 h old is already stale, while one second younger is accepted.
        // This differs from the snapshot cache, where exactly 24 h still restores.
        f.adventures().apply(envelopeJson(QStringLiteral("u1"), f.now - std::chrono::hours(24)), QStringLiteral("u1"));
        QVERIFY(f.adventures().accountID().isEmpty());
        f.adventures().apply(envelopeJson(QStringLiteral("u1"), f.now - std::chrono::hours(24) + std::chrono::seconds(1)), QStringLiteral("u1"));
        QCOMPARE(f.adventures().accountID(), QStringLiteral("u1"));
        // An envelope for u2 while u1 is expected is refused and clears the story state.
        f.adventures().apply(envelopeJson(QStringLiteral("u2"), f.now), QStringLiteral("u1"));
        QVERIFY(f.adventures().accountID().isEmpty());
    }

    // ---- action queue ---------------------------------------------------------------------------

    void queueHoldsEightAndSurvivesARestart()
    {
        WatchFixture f;
        activateConnection(f, false);
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"))});
        // Nine choices while unreachable, but only eight stay queued: the queue holds at most
        // eight.
        for (int i = 0; i < 9; ++i)
            f.adventures().choose(f.adventures().journeys().front(), f.adventures().journeys().front().choices.front());
        QCOMPARE(f.adventures().pending().size(), std::size_t(8));
        QCOMPARE(f.adventures().message(), QStringLiteral("Wartet auf Bestätigung vom iPhone"));
        // pending maps each request id to its action. begin() gives the first entry in the map's
        // order.
        const StoryWatchAction first = f.adventures().pending().begin()->second;
        // This journey has no encounter node, and the queued choice's nodeId is empty.
        QCOMPARE(first.choice->nodeId, QString());
        // The request id has 36 characters, the length of a UUID in its dashed text form, and is
        // all upper case.
        QCOMPARE(first.requestId.size(), 36);
        QCOMPARE(first.requestId, first.requestId.toUpper());

        // A reply for no queued action changes nothing.
        f.adventures().handleReply({{QStringLiteral("request_id"), QStringLiteral("unknown")}, {QStringLiteral("ok"), true}});
        QCOMPARE(f.adventures().pending().size(), std::size_t(8));
        QCOMPARE(f.adventures().message(), QStringLiteral("Wartet auf Bestätigung vom iPhone"));
        // A reply without "ok" settles it as not confirmed.
        f.adventures().handleReply({{QStringLiteral("request_id"), first.requestId}});
        QCOMPARE(f.adventures().pending().size(), std::size_t(7));
        QCOMPARE(f.adventures().message(), QStringLiteral("Nicht bestätigt. Bitte am iPhone aktualisieren."));

        // Restart: the queue comes back for the same account only.
        f.makeStore();
        f.adventures().load(QStringLiteral("u1"));
        QCOMPARE(f.adventures().pending().size(), std::size_t(7));
        f.makeStore();
        f.adventures().load(QStringLiteral("u2"));
        QVERIFY(f.adventures().pending().empty());
        QVERIFY(!QDir(f.storyFolder()).exists());
    }

    void actionsReachThePhoneAndAreConfirmed()
    {
        WatchFixture f;
        RecordingDelegate phoneSide;
        // The phone answers each story_action by echoing its request id with ok set to true.
        phoneSide.answer = [](const WatchDictionary &message, const WatchReply &reply) {
            const auto action = decodeStoryAction(message.value(QStringLiteral("story_action")).toByteArray());
            reply({{QStringLiteral("request_id"), action.requestId}, {QStringLiteral("ok"), true}});
        };
        f.pair->phone->setDelegate(&phoneSide);
        activateConnection(f, true);
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"))});
        f.adventures().choose(f.adventures().journeys().front(), f.adventures().journeys().front().choices.front());
        QTRY_COMPARE(f.adventures().message(), QStringLiteral("Bestätigt"));
        QVERIFY(f.adventures().pending().empty());
        // Detached before phoneSide, a local, is destroyed, while the fixture still holds the
        // phone end.
        f.pair->phone->setDelegate(nullptr);
    }

    void aQuitRightAfterAnArrival_data()
    {
        QTest::addColumn<bool>("file");
        QTest::newRow("the answer to a story action") << false;
        QTest::newRow("a story medium") << true;
    }

    // The watch program ends right after an arrival, before its main thread applied it: its next
    // start applies it, and no temporary copy of a medium stays behind.
    void aQuitRightAfterAnArrival()
    {
        QFETCH(bool, file);
        WatchOverSocket w;
        // TMPDIR points to a folder the test owns, so any temporary copy of a medium left behind
        // can be looked for there. The guard restores the old value on every exit, including a
        // failed check.
        const QString temporary = w.dir.filePath(u"tmp"_s);
        QVERIFY(QDir().mkpath(temporary));
        const QByteArray previousTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", previousTemporary); });
        // Over the real socket, reachability can take a while, so the wait allows up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(w.session->isReachable(), 10000);
        w.store->apply({{u"snapshot"_s, snapshotJson(u"u1"_s, w.now)},
                        {u"story_snapshot"_s, envelopeJson(u"u1"_s, w.now, {journey(u"j1"_s, u"m1"_s)})}});
        const StoryWatchEntry entry = w.store->adventures().journeys().front();
        w.store->adventures().choose(entry, entry.choices.front());
        QCOMPARE(w.store->adventures().pending().size(), std::size_t(1));
        // The map key is the request id that the phone's answer must carry.
        const QString requestID = w.store->adventures().pending().begin()->first;

        if (file) {
            // A 5-byte medium m1 is sent from the phone end, and the test waits until the phone
            // end has no outstanding file transfer.
            QVERIFY(w.phone->transferFile(makeFile(w.dir.path(), u"map"_s, 5), mediaMetadata(u"m1"_s)));
            QVERIFY(holdsWithoutEvents([&] { return w.phone->outstandingFileTransfers().empty(); }));
        } else {
            // The reply carries the queued request id with ok true, as the phone would answer the
            // action.
            QVERIFY(!w.phone->transferUserInfo({{u"story_reply"_s, QVariantMap{{u"request_id"_s, requestID}, {u"ok"_s, true}}}}));
            QVERIFY(holdsWithoutEvents([&] { return queuedIn(w.phoneSpool()) == 0; }));
        }
        w.end();
        // After the watch side ends, no temporary file, hidden ones included, remains in TMPDIR.
        QCOMPARE(QDir(temporary).entryList(QDir::Files | QDir::Hidden), QStringList());

        // New session and store on the same socket, spool and story folder, like the program's
        // next launch.
        w.start();
        if (file) {
            QTRY_VERIFY_WITH_TIMEOUT(w.store->adventures().files().contains(u"m1"_s), 10000);
            // The medium arrives whole, with the 5 bytes makeFile gave it.
            QCOMPARE(QFileInfo(w.store->adventures().files().at(u"m1"_s)).size(), 5);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(w.store->adventures().message(), u"Bestätigt"_s, 10000);
            QVERIFY(w.store->adventures().pending().empty());
        }
        QCOMPARE(QDir(temporary).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void notActivatedRefusesToQueue()
    {
        WatchFixture f;
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"))});
        // Without activation, choose queues nothing and reports that the connection is being
        // prepared.
        f.adventures().choose(f.adventures().journeys().front(), f.adventures().journeys().front().choices.front());
        QVERIFY(f.adventures().pending().empty());
        QCOMPARE(f.adventures().message(), QStringLiteral("iPhone-Verbindung wird vorbereitet"));
    }

    // ---- media intake ---------------------------------------------------------------------------

    void mediaSizeLimits_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("stored");
        // 104'857'600 bytes is exactly 100 MiB and is stored. One byte more is refused, and so is
        // an empty file. The journey's video id v1, an id the journey does not name, and an id
        // with a dot are all refused too.
        QTest::newRow("100 MiB") << QStringLiteral("m1") << qint64(104'857'600) << true;
        QTest::newRow("one byte more") << QStringLiteral("m1") << qint64(104'857'601) << false;
        QTest::newRow("empty") << QStringLiteral("m1") << qint64(0) << false;
        QTest::newRow("video") << QStringLiteral("v1") << qint64(10) << false;
        QTest::newRow("not named") << QStringLiteral("zz") << qint64(10) << false;
        QTest::newRow("dot in id") << QStringLiteral("m.1") << qint64(10) << false;
    }
    void mediaSizeLimits()
    {
        QFETCH(QString, id);
        QFETCH(qint64, size);
        QFETCH(bool, stored);
        WatchFixture f;
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"), QStringLiteral("i1"), QStringLiteral("a1"),
                                  QStringLiteral("v1"))});
        const QString incoming = makeFile(f.dir.path(), QStringLiteral("incoming"), size);
        f.adventures().storeMedia(incoming, mediaMetadata(id));
        // The incoming file is gone afterwards, whether the medium was stored or refused.
        QVERIFY(!QFile::exists(incoming));
        QCOMPARE(f.adventures().files().contains(id), stored);
        QCOMPARE(f.adventures().message(), stored ? QStringLiteral("Medium verfügbar") : QString());
    }

    void pruningByNameSparesThePlayingNarration()
    {
        WatchFixture f;
        // The ids are chosen so their order by name is A-audio, B-map, C-img.
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("B-map"), QStringLiteral("C-img"), QStringLiteral("A-audio"))});
        const qint64 mib = 1024 * 1024;
        // The name x can be reused for each call because storeMedia removes the incoming file (see
        // mediaSizeLimits).
        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 75 * mib), mediaMetadata(QStringLiteral("A-audio")));
        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 75 * mib), mediaMetadata(QStringLiteral("B-map")));
        f.adventures().playNarration(QStringLiteral("A-audio"), QStringLiteral("Am Pass"));
        QTRY_VERIFY(f.adventures().playing());
        // Storing C removes a file. A-audio would go first by name but is the playing narration,
        // so B-map is removed instead, and C-img is kept.
        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 60 * mib), mediaMetadata(QStringLiteral("C-img")));
        QVERIFY(f.adventures().files().contains(QStringLiteral("A-audio")));
        QVERIFY(!f.adventures().files().contains(QStringLiteral("B-map")));
        QVERIFY(f.adventures().files().contains(QStringLiteral("C-img")));
    }

    void mediaOfAnotherAccountOrStaleData()
    {
        WatchFixture f;
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"))});
        // A medium for u2 while u1's stories are held is refused.
        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 5), mediaMetadata(QStringLiteral("m1"), QStringLiteral("u2")));
        QVERIFY(f.adventures().files().empty());
        // Moving the clock 24 h makes the story data stale, so even a matching medium is refused.
        f.now += std::chrono::hours(24);
        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 5), mediaMetadata(QStringLiteral("m1")));
        QVERIFY(f.adventures().files().empty());
    }

    // ---- narration ------------------------------------------------------------------------------

    void narration()
    {
        WatchFixture f;
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"), {}, QStringLiteral("a1"))});
        f.adventures().playNarration(QStringLiteral("a1"), QStringLiteral("Am Pass"));
        // The audio file has not arrived yet, so no player is made and the message asks for it to
        // be loaded first.
        QCOMPARE(f.adventures().message(), QStringLiteral("Erzählung zuerst laden"));
        QVERIFY(!f.player);

        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 5), mediaMetadata(QStringLiteral("a1")));
        // Makes configuring the audio session fail, so starting playback reports an error. The
        // failure is reset before the next attempt.
        f.audio.configureFailure = QStringLiteral("nein");
        f.adventures().playNarration(QStringLiteral("a1"), QStringLiteral("Am Pass"));
        QCOMPARE(f.adventures().message(), QStringLiteral("Audio konnte nicht gestartet werden"));
        f.audio.configureFailure.reset();
        f.adventures().stopPlayback();

        f.adventures().playNarration(QStringLiteral("a1"), QStringLiteral("Am Pass"));
        QTRY_VERIFY(f.adventures().playing());
        QCOMPARE(f.nowPlaying.info().value(QStringLiteral("title")).toString(), QStringLiteral("Am Pass"));
        QCOMPARE(f.nowPlaying.info().value(QStringLiteral("artist")).toString(), QStringLiteral("Brevaro"));
        f.adventures().tick(59.6);
        // After a tick, duration reads the player's length, 60 s, and the now-playing rate is 1.0.
        QCOMPARE(f.adventures().duration(), 60.0);
        QCOMPARE(f.nowPlaying.info().value(QStringLiteral("rate")).toDouble(), 1.0);

        // Remote position beyond the end: the player goes to the end, the position reads as asked.
        emit f.nowPlaying.positionRequested(9999);
        // 9999 s is past the 60 s length, so the player is sent to 60, while position() still
        // reads 9999.
        QCOMPARE(f.player->seeks.last(), 60.0);
        QCOMPARE(f.adventures().position(), 9999.0);

        // Resuming within half a second of the end starts over.
        f.adventures().pausePlayback();
        // 59.6 is 0.4 s from the 60 s end, within half a second, so resuming seeks to 0 first.
        f.adventures().tick(59.6);
        emit f.nowPlaying.playRequested();
        QTRY_VERIFY(f.adventures().playing());
        QCOMPARE(f.player->seeks.last(), 0.0);

        // 0.6 s before the end continues where it is.
        f.adventures().pausePlayback();
        f.player->seeks.clear();
        // 59.4 is 0.6 s from the end, so resuming plays on with no seek.
        f.adventures().tick(59.4);
        emit f.nowPlaying.playRequested();
        QTRY_VERIFY(f.adventures().playing());
        QVERIFY(f.player->seeks.isEmpty());

        // An interruption that begins pauses; a new output does nothing, losing the old one pauses.
        f.adventures().handleInterruption(1);
        QTRY_VERIFY(!f.adventures().playing());
        emit f.nowPlaying.playRequested();
        QTRY_VERIFY(f.adventures().playing());
        f.adventures().handleRouteChange(1);
        // A short wait gives a wrongful pause the chance to happen before checking that playback
        // goes on.
        QTest::qWait(20);
        QVERIFY(f.adventures().playing());
        f.adventures().handleRouteChange(2);
        QTRY_VERIFY(!f.adventures().playing());

        // A duration that is not a number reads 0.
        f.player->length = std::numeric_limits<double>::quiet_NaN();
        f.adventures().tick(3);
        // A NaN length from the player is reported as 0.
        QCOMPARE(f.adventures().duration(), 0.0);

        // Story data turning 24 hours old ends everything at the next tick.
        f.now += std::chrono::hours(24);
        f.adventures().tick(4);
        // After the stale tick, the account, the playing id, the now-playing info and the story
        // folder are all cleared.
        QVERIFY(f.adventures().accountID().isEmpty());
        QVERIFY(f.adventures().playingID().isEmpty());
        QVERIFY(f.nowPlaying.info().isEmpty());
        QVERIFY(!QDir(f.storyFolder()).exists());
    }

    void failedActivation()
    {
        WatchFixture f;
        acceptStories(f, {journey(QStringLiteral("j1"), QStringLiteral("m1"), {}, QStringLiteral("a1"))});
        f.adventures().storeMedia(makeFile(f.dir.path(), QStringLiteral("x"), 5), mediaMetadata(QStringLiteral("a1")));
        // Makes activating the audio session fail once playback is requested.
        f.audio.activationFailure = QStringLiteral("belegt");
        f.adventures().playNarration(QStringLiteral("a1"), QStringLiteral("Am Pass"));
        QTRY_COMPARE(f.adventures().message(), QStringLiteral("Audioausgabe nicht verfügbar"));
        // The narration stays selected as a1 even though nothing plays.
        QCOMPARE(f.adventures().playingID(), QStringLiteral("a1"));
        QVERIFY(!f.adventures().playing());
    }
};

BREVARO_TEST_GUILESS_MAIN(WatchStoresTest)

} // namespace brevaro::test

#include "tst_watchstores.moc"
