// The phone's watch link over two connected in-memory ends: context, refresh requests, story
// actions and replies, media transfers, envelope limits and sign-out; and the app's watch link
// feature over the local socket, ended right after a story action arrived.
#include "support/Literals.h"
#include "support/StoreFixture.h"
#include "support/WatchLinkFixture.h"
#include "watchlink/PhoneWatchSync.h"
#include "watchlink/WatchLinkFeature.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace brevaro::test {

namespace {

// Builds a snapshot that carries only the account and a fixed timestamp (1 February 2025, cast to
// microseconds); the tests decode it again and compare the account alone.
BrevaroWatchSnapshot snapshotOf(const QString &account)
{
    BrevaroWatchSnapshot snapshot;
    snapshot.accountID = account;
    snapshot.updatedAt = std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::sys_days(std::chrono::year(2025) / 2 / 1));
    return snapshot;
}

// An envelope whose encoding has exactly `bytes` bytes.
StoryWatchEnvelope envelopeOfSize(qsizetype bytes)
{
    StoryWatchEnvelope envelope;
    envelope.accountId = QStringLiteral("u1");
    StoryWatchEntry entry;
    entry.id = QStringLiteral("j");
    envelope.journeys = {entry};
    // The encoded size with an empty mission is measured first, then the mission gets `bytes -
    // base` ASCII 'x' characters, one byte each, so the encoding reaches exactly `bytes`: with a
    // base of 120, asking for 500 adds 380 characters. A caller must ask for at least the base
    // size.
    const qsizetype base = encodeWatchJson(envelope).size();
    envelope.journeys[0].mission = QString(bytes - base, u'x');
    return envelope;
}

// Encodes a refresh action for journey j1 with the given request id; with `padTo` left at 0 the
// bytes are unpadded.
QByteArray actionBytes(const QString &requestID, qsizetype padTo = 0)
{
    StoryWatchAction action{QStringLiteral("u1"), QStringLiteral("j1"), QStringLiteral("refresh"), {}, {}, requestID};
    QByteArray bytes = encodeWatchJson(action);
    if (padTo > bytes.size()) {
        // The journey id grows by exactly the missing byte count and the action is encoded again:
        // 90 bytes padded to 4096 turns "j1" into 4008 'j' characters, adding 4006 bytes.
        action.journeyId = QString(padTo - bytes.size() + action.journeyId.size(), u'j');
        bytes = encodeWatchJson(action);
    }
    return bytes;
}

// Carries out every story action at once and confirms it.
class ConfirmingStoryActions final : public WatchStoryActions
{
public:
    // Number of actions handed in; the tests read it to tell a carried-out action from one that
    // still waits.
    int carriedOut = 0;

    QCoro::Task<WatchDictionary> handleWatchAction(StoryWatchAction action) override
    {
        ++carriedOut;
        // Echoes the request id with ok set to true, the same map the tests expect inside
        // "story_reply".
        WatchDictionary reply{{u"request_id"_s, action.requestId}, {u"ok"_s, true}};
        co_return reply;
    }
};

} // namespace

// Each test gets a new pair of connected in-memory ends, a recording delegate for the watch end
// and a PhoneWatchSync built on the raw phone end of that pair.
class PhoneWatchSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordingDelegate> m_watchSide;
    // Owns both ends, so it must outlive m_link, which only holds the phone end's pointer.
    std::unique_ptr<WatchLinkPair> m_pair;
    std::unique_ptr<PhoneWatchSync> m_link;

    // The phone side is activated first, and the watch's delegate is set before the watch
    // activates, so the delegate records the activation and the context that follows. The wait
    // ends only when both ends report that they are reachable.
    void activateBoth()
    {
        m_link->activate();
        m_pair->watch->setDelegate(m_watchSide.get());
        m_pair->watch->activate();
        QTRY_VERIFY(m_pair->phone->isReachable() && m_pair->watch->isReachable());
    }

    // A message from the watch and the reply it got.
    WatchDictionary ask(const WatchDictionary &message)
    {
        // Reply and mutex are shared with the callback, so a late answer that comes after the wait
        // gives up still writes into live objects. The mutex guards the slot that the callback
        // writes and the wait reads.
        auto reply = std::make_shared<std::optional<WatchDictionary>>();
        auto mutex = std::make_shared<QMutex>();
        m_pair->watch->sendMessage(
            message,
            [reply, mutex](const WatchDictionary &answer) {
                QMutexLocker lock(mutex.get());
                *reply = answer;
            },
            [](const QString &) {});
        const bool answered = QTest::qWaitFor([&] {
            QMutexLocker lock(mutex.get());
            return reply->has_value();
        });
        QMutexLocker lock(mutex.get());
        // On a timeout the test gets a dictionary with the single key "no answer", so later checks
        // for "snapshot" or "request_id" fail.
        return answered ? **reply : WatchDictionary{{QStringLiteral("no answer"), true}};
    }

private Q_SLOTS:
    void init()
    {
        m_watchSide = std::make_unique<RecordingDelegate>();
        m_pair = std::make_unique<WatchLinkPair>();
        m_link = std::make_unique<PhoneWatchSync>(m_pair->phone.get());
    }
    void cleanup()
    {
        // Teardown runs in reverse order of dependency: the link first, because it points into the
        // pair, then the pair, because its watch end points at the delegate.
        m_link.reset();
        m_pair.reset();
        m_watchSide.reset();
    }

    void storedBeforeActivationSentOnCompletion()
    {
        // Both pushes happen before activation; the context stays empty until then, and afterwards
        // a single context carries both the snapshot and the 500-byte story envelope.
        m_link->push(snapshotOf(QStringLiteral("u1")));
        m_link->pushStoryEnvelope(envelopeOfSize(500));
        QVERIFY(m_pair->phone->applicationContext().isEmpty());
        activateBoth();
        QTRY_COMPARE(m_watchSide->count(m_watchSide->contexts), std::size_t(1));
        const WatchDictionary context = m_watchSide->copy(m_watchSide->contexts).front();
        QCOMPARE(decodeWatchSnapshot(context.value(QStringLiteral("snapshot")).toByteArray()).accountID,
                 QStringLiteral("u1"));
        QCOMPARE(context.value(QStringLiteral("story_snapshot")).toByteArray().size(), 500);
    }

    // Until the app has published a snapshot the watch hears nothing of an account: neither at the
    // activation nor in the answer to a refresh, and a story envelope waits for the snapshot.
    void nothingSentBeforeTheAppPublished()
    {
        activateBoth();
        QTRY_COMPARE(m_watchSide->copy(m_watchSide->activations).size(), std::size_t(1));
        // Pushed while no snapshot exists, the envelope is held back: a refresh answer carries no
        // snapshot and no context reaches the watch.
        m_link->pushStoryEnvelope(envelopeOfSize(400));
        QVERIFY(!ask({{QStringLiteral("action"), QStringLiteral("refresh")}}).contains(QStringLiteral("snapshot")));
        QVERIFY(m_pair->phone->applicationContext().isEmpty());
        QCOMPARE(m_watchSide->count(m_watchSide->contexts), std::size_t(0));

        // The first snapshot releases one context that carries the envelope held back earlier, 400
        // bytes.
        m_link->push(snapshotOf(QStringLiteral("u1")));
        QTRY_COMPARE(m_watchSide->count(m_watchSide->contexts), std::size_t(1));
        const WatchDictionary context = m_watchSide->copy(m_watchSide->contexts).front();
        QCOMPARE(decodeWatchSnapshot(context.value(QStringLiteral("snapshot")).toByteArray()).accountID,
                 QStringLiteral("u1"));
        QCOMPARE(context.value(QStringLiteral("story_snapshot")).toByteArray().size(), 400);
    }

    // The app's link on a store whose session is not known yet (the start-up check runs): it sends
    // no context without account, and a story action that arrived waits. Once the check has ended
    // the action is carried out; without a stored session the watch hears that nobody is signed
    // in; a stored session the server was not reached for keeps the action waiting for the user.
    void aStartBeforeTheSessionIsKnown_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("signed in") << u"signed in"_s;
        QTest::newRow("no session stored") << u"no session"_s;
        QTest::newRow("server not reached") << u"not reached"_s;
    }
    void aStartBeforeTheSessionIsKnown()
    {
        QFETCH(QString, outcome);
        // Both ends meet over a local socket in a temporary folder, each with its own spool
        // directory.
        QTemporaryDir dir;
        const QString socket = dir.filePath(u"link"_s);
        StoreFixture fixture;
        ConfirmingStoryActions actions;
        RecordingDelegate watchSide;
        auto watch = WatchLinkSession::local(WatchLinkSession::End::watch, dir.filePath(u"watch"_s), socket);
        watch->setDelegate(&watchSide);
        watch->activate();
        QTRY_COMPARE(watch->activationState(), WatchActivationState::activated);
        // The watch queues the action into its spool before any phone end exists; the test expects
        // the call to return false.
        QVERIFY(!watch->transferUserInfo({{u"story_action"_s, actionBytes(u"A"_s)}}));

        WatchLinkFeature feature(*fixture.store,
                                 WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(u"phone"_s), socket));
        feature.setStoryActions(&actions);
        feature.start();
        // The watch's spool must be empty, which shows that the phone end has received the action
        // while the session is still unknown.
        QVERIFY(holdsWithoutEvents([&] { return queuedIn(dir.filePath(u"watch"_s)) == 0; }));
        QTRY_VERIFY(feature.link().session()->isReachable());
        // Three rounds of sending posted events and processing events, so that events posted while
        // others are handled also run before the checks.
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        };
        // A publish while the session is unknown sends no context and leaves the received action
        // waiting.
        feature.publishWatchSnapshot();
        settle();
        QCOMPARE(actions.carriedOut, 0);
        QVERIFY(feature.link().session()->applicationContext().isEmpty());

        const auto sentAccount = [&] {
            return decodeWatchSnapshot(feature.link().session()->applicationContext().value(u"snapshot"_s).toByteArray())
                .accountID;
        };
        if (outcome == u"signed in") {
            fixture.signIn();
            // Once signed in, the check's end puts user-1 into the context at once (no retry in
            // the comparison).
            feature.sessionChecked();
            QCOMPARE(sentAccount(), u"user-1"_s);
        } else if (outcome == u"no session") {
            // Without a stored session the watch gets one context whose snapshot has an empty
            // account.
            feature.sessionChecked();
            QTRY_COMPARE(watchSide.count(watchSide.contexts), std::size_t(1));
            QVERIFY(decodeWatchSnapshot(watchSide.copy(watchSide.contexts).front().value(u"snapshot"_s).toByteArray())
                        .accountID.isEmpty());
        } else {
            // A token that was stored but never confirmed with the server keeps both the context
            // and the action waiting until the sign-in below.
            fixture.store->setAccessToken(u"tok-1"_s, fixture.store->builtInServerAddress());
            feature.sessionChecked();
            settle();
            QCOMPARE(actions.carriedOut, 0);
            QVERIFY(feature.link().session()->applicationContext().isEmpty());
            fixture.signIn();
        }
        // Answered, never dropped (without a session the story side refuses it).
        QTRY_COMPARE(actions.carriedOut, 1);
        QTRY_COMPARE(watchSide.count(watchSide.userInfos), std::size_t(1));
        QCOMPARE(watchSide.copy(watchSide.userInfos).front().value(u"story_reply"_s).toMap(),
                 (QVariantMap{{u"request_id"_s, u"A"_s}, {u"ok"_s, true}}));
        // Detaches the recording delegate before teardown, so no late callback reaches it.
        watch->setDelegate(nullptr);
    }

    void envelopeSizeLimit()
    {
        activateBoth();
        // 48,000 bytes is accepted; one byte more is refused and the earlier envelope is kept, and
        // the next snapshot push carries that kept 48,000-byte envelope.
        m_link->pushStoryEnvelope(envelopeOfSize(48'000));
        QCOMPARE(m_link->storyData()->size(), 48'000);
        m_link->pushStoryEnvelope(envelopeOfSize(48'001));
        QCOMPARE(m_link->storyData()->size(), 48'000);
        m_link->push(snapshotOf(QStringLiteral("u1")));
        QCOMPARE(m_pair->phone->applicationContext().value(QStringLiteral("story_snapshot")).toByteArray().size(),
                 48'000);
    }

    void refreshMessagesAndUserInfo()
    {
        // Atomic, because the handler is called from inside the link and may run off the test's
        // thread.
        std::atomic<int> refreshes{0};
        m_link->setRefreshHandler([&refreshes] { ++refreshes; });
        m_link->push(snapshotOf(QStringLiteral("u1")));
        activateBoth();

        // Only the "refresh" action calls the handler; any other action, or an empty message, is
        // still answered with the current snapshot.
        WatchDictionary reply = ask({{QStringLiteral("action"), QStringLiteral("refresh")}});
        QCOMPARE(refreshes.load(), 1);
        QCOMPARE(decodeWatchSnapshot(reply.value(QStringLiteral("snapshot")).toByteArray()).accountID,
                 QStringLiteral("u1"));
        reply = ask({{QStringLiteral("action"), QStringLiteral("other")}});
        QVERIFY(reply.contains(QStringLiteral("snapshot")));
        QVERIFY(ask({}).contains(QStringLiteral("snapshot")));
        QCOMPARE(refreshes.load(), 1);

        // A refresh sent as user info also calls the handler, but nothing is sent back as user
        // info; the 50 ms wait gives a stray reply time to show up.
        m_pair->watch->transferUserInfo({{QStringLiteral("action"), QStringLiteral("refresh")}});
        QTRY_COMPARE(refreshes.load(), 2);
        QTest::qWait(50);
        QCOMPARE(m_watchSide->count(m_watchSide->userInfos), std::size_t(0));
    }

    void storyActions()
    {
        m_link->push(snapshotOf(QStringLiteral("u1")));
        activateBoth();
        // 4096 bytes is no story action: answered with the context.
        const WatchDictionary tooLong = ask({{QStringLiteral("story_action"), actionBytes(QStringLiteral("A"), 4096)}});
        QVERIFY(tooLong.contains(QStringLiteral("snapshot")));

        // Without a handler, user info gets "iPhone-App öffnen" as user info.
        m_pair->watch->transferUserInfo({{QStringLiteral("story_action"), actionBytes(QStringLiteral("B"))}});
        QTRY_COMPARE(m_watchSide->count(m_watchSide->userInfos), std::size_t(1));
        const WatchDictionary reply = m_watchSide->copy(m_watchSide->userInfos).front();
        QCOMPARE(reply.value(QStringLiteral("story_reply")).toMap(),
                 (QVariantMap{{QStringLiteral("error"), QStringLiteral("iPhone-App öffnen")}}));

        // A handler that answers twice: the watch gets the first answer only.
        m_link->setStoryActionHandler([](const StoryWatchAction &action, PhoneWatchSync::StoryReply answer) {
            // The second call is ignored: the watch sees only the first answer, with ok true.
            answer({{QStringLiteral("request_id"), action.requestId}, {QStringLiteral("ok"), true}});
            answer({{QStringLiteral("request_id"), action.requestId}, {QStringLiteral("ok"), false}});
        });
        const WatchDictionary confirmed = ask({{QStringLiteral("story_action"), actionBytes(QStringLiteral("C"))}});
        QCOMPARE(confirmed.value(QStringLiteral("request_id")).toString(), QStringLiteral("C"));
        QCOMPARE(confirmed.value(QStringLiteral("ok")).toBool(), true);
    }

    void mediaTransfersAreBounded()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("m"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Four known bytes that the delivered file must reproduce.
        out.write("RIFF");
        out.close();
        activateBoth();
        // Unreachable watch: transfers stay outstanding.
        m_pair->setReachable(false);
        QTRY_VERIFY(!m_pair->phone->isReachable());
        // With the watch unreachable, all five transfers stay outstanding.
        for (int i = 0; i < 5; ++i)
            m_link->transferStoryMedia(QStringLiteral("id%1").arg(i), QStringLiteral("u1"), file);
        QCOMPARE(m_pair->phone->outstandingFileTransfers().size(), std::size_t(5));
        // A second transfer for id0 adds nothing, and id5 raises the count to six; id6 then finds
        // the limit and is refused, so six files arrive later.
        m_link->transferStoryMedia(QStringLiteral("id0"), QStringLiteral("u1"), file);
        QCOMPARE(m_pair->phone->outstandingFileTransfers().size(), std::size_t(5));
        m_link->transferStoryMedia(QStringLiteral("id5"), QStringLiteral("u1"), file);
        QCOMPARE(m_pair->phone->outstandingFileTransfers().size(), std::size_t(6));
        m_link->transferStoryMedia(QStringLiteral("id6"), QStringLiteral("u1"), file);
        QCOMPARE(m_pair->phone->outstandingFileTransfers().size(), std::size_t(6));

        m_pair->setReachable(true);
        // Up to 5 seconds for the six queued files to reach the watch once it is reachable again.
        QTRY_COMPARE_WITH_TIMEOUT(m_watchSide->copy(m_watchSide->files).size(), std::size_t(6), 5000);
        const auto files = m_watchSide->copy(m_watchSide->files);
        QCOMPARE(files[0].content, QByteArray("RIFF"));
        QCOMPARE(files[0].metadata.value(QStringLiteral("story_media_id")).toString(), QStringLiteral("id0"));
        QCOMPARE(files[0].metadata.value(QStringLiteral("account_id")).toString(), QStringLiteral("u1"));
        QVERIFY(files[0].existedDuringCallback);
        // Valid only during the callback.
        QVERIFY(!QFile::exists(m_watchSide->copy(m_watchSide->filePaths).front()));
        // Delivered transfers leave the outstanding list.
        QTRY_VERIFY(m_pair->phone->outstandingFileTransfers().empty());
    }

    // The app ends right after a story action that the watch queued has arrived, before its main
    // thread took it: its next start carries the action out and answers it.
    void aQuitRightAfterAStoryActionArrived()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(u"link"_s);
        const QString phoneSpool = dir.filePath(u"phone"_s);
        const QString watchSpool = dir.filePath(u"watch"_s);
        StoreFixture fixture;
        // Signed in before the app starts, so the action can be carried out as soon as the main
        // thread takes it.
        fixture.signIn();
        ConfirmingStoryActions actions;
        RecordingDelegate watchSide;
        auto watch = WatchLinkSession::local(WatchLinkSession::End::watch, watchSpool, socket);
        watch->setDelegate(&watchSide);
        watch->activate();
        QTRY_COMPARE(watch->activationState(), WatchActivationState::activated);
        QVERIFY(!watch->transferUserInfo({{u"story_action"_s, actionBytes(u"A"_s)}}));
        const auto startApp = [&] {
            auto feature = std::make_unique<WatchLinkFeature>(
                *fixture.store, WatchLinkSession::local(WatchLinkSession::End::phone, phoneSpool, socket));
            feature->setStoryActions(&actions);
            feature->start();
            return feature;
        };
        auto app = startApp();
        // The watch lets the action go once the phone has it.
        QVERIFY(holdsWithoutEvents([&] { return queuedIn(watchSpool) == 0; }));
        // The app ends before its main thread handled the action, so nothing has been carried out
        // yet.
        app.reset();
        QCOMPARE(actions.carriedOut, 0);

        // The second start takes the action from its own spool and answers it; the 10-second wait
        // allows for that.
        app = startApp();
        QTRY_COMPARE_WITH_TIMEOUT(watchSide.count(watchSide.userInfos), std::size_t(1), 10000);
        QCOMPARE(watchSide.copy(watchSide.userInfos).front().value(u"story_reply"_s).toMap(),
                 (QVariantMap{{u"request_id"_s, u"A"_s}, {u"ok"_s, true}}));
        QCOMPARE(actions.carriedOut, 1);
        // Taken now: a further start carries out nothing more (what it hands over, it hands over
        // at its activation, before it is reachable).
        app = startApp();
        // Because a start hands over only at its activation, reachability plus one pass over
        // posted events is enough to show that nothing more comes.
        QTRY_VERIFY(app->link().session()->isReachable());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(actions.carriedOut, 1);
        watch->setDelegate(nullptr);
    }

    void resetSendsTheEmptySnapshotAndCancels()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("m"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.close();
        activateBoth();
        m_link->push(snapshotOf(QStringLiteral("u1")));
        m_link->pushStoryEnvelope(envelopeOfSize(300));
        // Unreachable, so the media transfer below stays outstanding until reset.
        m_pair->setReachable(false);
        QTRY_VERIFY(!m_pair->phone->isReachable());
        m_link->transferStoryMedia(QStringLiteral("id"), QStringLiteral("u1"), file);
        // Reset cancels the outstanding transfer and leaves a context holding only the empty
        // snapshot; the story envelope key is gone.
        m_link->reset();
        QVERIFY(m_pair->phone->outstandingFileTransfers().empty());
        const WatchDictionary context = m_pair->phone->applicationContext();
        QCOMPARE(context.keys(), QStringList{QStringLiteral("snapshot")});
        const auto sent = decodeWatchSnapshot(context.value(QStringLiteral("snapshot")).toByteArray());
        QVERIFY(sent.accountID.isEmpty());
        QCOMPARE(sent.updatedAt, BrevaroWatchSnapshot::empty().updatedAt);
    }
};

BREVARO_TEST_GUILESS_MAIN(PhoneWatchSyncTest)

} // namespace brevaro::test

#include "tst_phonewatchsync.moc"
