// The story side of the watch exchange against the fake server: the envelope's rules, and every
// kind of story action with its reply (a choice only for an active journey of the phone).
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/WatchLinkFixture.h"
#include "watchlink/PhoneWatchSync.h"
#include "model/codec/Codec.h"
#include "watchlink/StoryWatchExchange.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace brevaro::test {

namespace {

// The tests set these fields between calls, and each override returns the field or counts the
// call.
class ScriptedSource final : public StoryWatchSource
{
public:
    QString accountID = QStringLiteral("u1");
    std::optional<APIClient> client;
    // A new value per source; the exchange compares it to notice that the account was reset.
    QUuid generation = QUuid::createUuid();
    std::vector<StoryJourney> journeys;
    int refreshes = 0;
    QString mediaFile;
    bool resetDuringRequest = false;

    QString watchAccountID() const override { return accountID; }
    std::optional<APIClient> watchClient() const override { return client; }
    QUuid watchGeneration() const override { return generation; }
    std::vector<StoryJourney> watchJourneys() const override { return journeys; }
    // Encounter is the node whose id equals currentNode. The trail has one point (i, 0) per whole
    // meter, so 250 meters give x = 0 to 249.
    Geometry watchGeometry(const StoryJourney &journey) const override
    {
        Geometry geometry;
        for (const StoryNode &node : journey.story.nodes) {
            if (node.id == journey.currentNode)
                geometry.encounter = node;
        }
        for (int i = 0; i < int(journey.edgeMeters); ++i)
            geometry.trail.push_back({double(i), 0});
        return geometry;
    }
    QCoro::Task<void> refreshForWatch() override
    {
        ++refreshes;
        co_return;
    }
    // The journeys the store reads once asked (none: they are read already).
    std::optional<std::vector<StoryJourney>> unread;
    int readings = 0;
    QCoro::Task<void> journeysForWatch() override
    {
        ++readings;
        // The first reading moves the prepared journeys in and leaves nullopt, so later readings
        // change nothing.
        if (unread)
            journeys = *std::exchange(unread, std::nullopt);
        co_return;
    }
    QCoro::Task<QString> watchMediaFile(QString mediaID) override
    {
        // The generation changes while the request is under way; with no file path set the task
        // fails by throwing.
        if (resetDuringRequest)
            generation = QUuid::createUuid();
        if (mediaFile.isEmpty())
            throw std::runtime_error("no file");
        Q_UNUSED(mediaID)
        co_return mediaFile;
    }
};

// The journey is captained by u1, with u1 as the only member in the given status. It has a single
// current node n1 whose content names the media "img", "audio" and "video" on map "map".
StoryJourney journeyOf(QString id, QString status = QStringLiteral("active"), QString memberStatus = QStringLiteral("active"))
{
    StoryJourney journey;
    journey.id = std::move(id);
    journey.status = std::move(status);
    journey.captainId = QStringLiteral("u1");
    journey.members = std::vector<StoryMember>{StoryMember{QStringLiteral("u1"), {}, std::move(memberStatus), {}, 0, 0}};
    journey.story.mapId = QStringLiteral("map");
    journey.currentNode = QStringLiteral("n1");
    journey.story.nodes = {StoryNode{QStringLiteral("n1"), QStringLiteral("Pass"), {},
                                     {QStringLiteral("Text"), QStringLiteral("img"), QStringLiteral("audio"), QStringLiteral("video")},
                                     false}};
    return journey;
}

// The account is u1 and the request id is R1. Only a choice gets a choice request for node n1, so
// the other kinds carry none.
StoryWatchAction actionOf(QString kind, QString journey, std::optional<QString> media = {})
{
    StoryWatchAction action;
    action.accountId = QStringLiteral("u1");
    action.journeyId = std::move(journey);
    action.kind = std::move(kind);
    action.mediaId = std::move(media);
    action.requestId = QStringLiteral("R1");
    if (action.kind == u"choice")
        action.choice = StoryChoiceRequest{QStringLiteral("n1"), QStringLiteral("e1"), QStringLiteral("R1"), 3};
    return action;
}

// A one-byte file where the source hands out its media.
bool writeMediaStandIn(const QString &path)
{
    QFile out(path);
    // True only if the file opened and exactly one byte was written.
    return out.open(QIODevice::WriteOnly) && out.write("x") == 1;
}

} // namespace

class StoryWatchExchangeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<WatchLinkPair> m_pair;
    std::unique_ptr<PhoneWatchSync> m_link;
    // A plain member, reset to defaults in each init, which also gives it a fresh generation; the
    // exchange is built over it and over the phone-side link.
    ScriptedSource m_source;
    std::unique_ptr<StoryWatchExchange> m_exchange;

    WatchDictionary run(StoryWatchAction action)
    {
        // Runs the coroutine to completion and returns its reply.
        return awaitTask(m_exchange->handleWatchAction(std::move(action)));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_pair = std::make_unique<WatchLinkPair>();
        m_link = std::make_unique<PhoneWatchSync>(m_pair->phone.get());
        m_source = ScriptedSource{};
        APIClient client;
        client.baseURL = m_server->baseUrl();
        client.token = QStringLiteral("token");
        m_source.client = client;
        m_exchange = std::make_unique<StoryWatchExchange>(m_source, *m_link);
    }
    void cleanup()
    {
        // The exchange goes first because it is built over the link; the pair outlives the link,
        // which holds its phone end.
        m_exchange.reset();
        m_link.reset();
        m_pair.reset();
        m_server.reset();
    }

    void envelopeRules()
    {
        StoryJourney first = journeyOf(QStringLiteral("a"));
        first.story.mission = QString(1000, u'm');
        first.edgeMeters = 250;
        std::vector<StoryEdge> choices(12);
        for (auto &edge : choices)
            edge.points = std::vector<StoryPoint>{{1, 1}};
        first.choices = choices;
        StoryJourney left = journeyOf(QStringLiteral("left"), QStringLiteral("active"), QStringLiteral("left"));
        StoryJourney second = journeyOf(QStringLiteral("b"));
        second.captainId = QStringLiteral("other");
        // Of the four journeys only a and b come through, in source order; "left", whose member
        // has left, and c are missing.
        m_source.journeys = {first, left, second, journeyOf(QStringLiteral("c"))};
        const StoryWatchEnvelope envelope = m_exchange->buildEnvelope();
        QCOMPARE(envelope.journeys.size(), std::size_t(2));
        QCOMPARE(envelope.journeys[0].id, QStringLiteral("a"));
        QCOMPARE(envelope.journeys[1].id, QStringLiteral("b"));
        // The mission is cut from 1000 to 800 characters. The 250-point trail keeps its last 100
        // points, starting at x = 150. The 12 choices become 8, each with points present but
        // emptied.
        QCOMPARE(envelope.journeys[0].mission.size(), 800);
        QCOMPARE(envelope.journeys[0].trail.size(), std::size_t(100));
        QCOMPARE(envelope.journeys[0].trail.front().x, 150.0);
        QCOMPARE(envelope.journeys[0].choices.size(), std::size_t(8));
        QVERIFY(envelope.journeys[0].choices[0].points && envelope.journeys[0].choices[0].points->empty());
        // Only a, which u1 captains, can choose; b, captained by "other", has no choices.
        QVERIFY(envelope.journeys[0].canChoose);
        QVERIFY(!envelope.journeys[1].canChoose);
        QVERIFY(envelope.journeys[1].choices.empty());
        // A character is a grapheme here: 'e' plus a combining acute counts as one, so both code
        // units are kept.
        QCOMPARE(StoryWatchExchange::firstCharacters(QStringLiteral("e\u0301a"), 1), QStringLiteral("e\u0301"));
    }

    void accountRefusals()
    {
        m_source.journeys = {journeyOf(QStringLiteral("j1"))};
        StoryWatchAction foreign = actionOf(QStringLiteral("refresh"), {});
        foreign.accountId = QStringLiteral("u2");
        // A foreign account, a missing client and an empty account id all get the same refusal,
        // still carrying request id R1.
        QCOMPARE(run(foreign), (WatchDictionary{{QStringLiteral("request_id"), QStringLiteral("R1")},
                                                {QStringLiteral("error"), QStringLiteral("Konto nicht verfügbar")}}));
        m_source.client.reset();
        QCOMPARE(run(actionOf(QStringLiteral("refresh"), {})).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Konto nicht verfügbar"));
        m_source.accountID.clear();
        QCOMPARE(run(actionOf(QStringLiteral("refresh"), {})).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Konto nicht verfügbar"));
    }

    void choices_data()
    {
        QTest::addColumn<QString>("journey");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<bool>("ok");
        QTest::newRow("active journey") << QStringLiteral("j1") << 200 << true << true;
        QTest::newRow("server refuses") << QStringLiteral("j1") << 500 << true << false;
        QTest::newRow("unknown journey") << QStringLiteral("j9") << 200 << false << false;
        // Ids that would leave the journey's path, or add a query, are never posted; they are
        // refused like an unknown or ended journey.
        QTest::newRow("path of another endpoint") << QStringLiteral("../j1/team") << 200 << false << false;
        QTest::newRow("query in the id") << QStringLiteral("j1?x=1") << 200 << false << false;
        QTest::newRow("ended journey") << QStringLiteral("done") << 200 << false << false;
    }
    void choices()
    {
        QFETCH(QString, journey);
        QFETCH(int, status);
        QFETCH(bool, posted);
        QFETCH(bool, ok);
        StoryJourney done = journeyOf(QStringLiteral("done"), QStringLiteral("completed"));
        m_source.journeys = {journeyOf(QStringLiteral("j1")), done};
        // Only this exact path has an answer: status 200 returns the journey, any other status an
        // error body.
        m_server->on("POST", QStringLiteral("/api/v1/story-adventures/journeys/j1/choice"),
                    FakeAnswer::json(status, status == 200 ? json::encode(journeyOf(QStringLiteral("j1")))
                                                           : QByteArray("{\"error\":\"x\"}")));
        const WatchDictionary reply = run(actionOf(QStringLiteral("choice"), journey));
        QCOMPARE(reply.value(QStringLiteral("request_id")).toString(), QStringLiteral("R1"));
        QCOMPARE(reply.value(QStringLiteral("ok")).toBool(), ok);
        if (!ok)
            QCOMPARE(reply.value(QStringLiteral("error")).toString(),
                     QStringLiteral("Aktion nicht bestätigt. Bitte am iPhone aktualisieren."));
        // A post happens only for a valid active journey; the source is refreshed only after a
        // confirmed choice.
        QCOMPARE(m_server->requests().size(), std::size_t(posted ? 1 : 0));
        QCOMPARE(m_source.refreshes, ok ? 1 : 0);
    }

    // An action that arrives before the phone has read the journeys (the phone has just started)
    // is judged against the journeys once read, not against the empty start value.
    void actionsBeforeTheJourneysAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("media");
        QTest::newRow("choice") << QStringLiteral("choice") << QString();
        QTest::newRow("picture") << QStringLiteral("media") << QStringLiteral("img");
    }
    void actionsBeforeTheJourneysAreRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, media);
        QTemporaryDir dir;
        m_source.mediaFile = dir.filePath(QStringLiteral("f"));
        QVERIFY(writeMediaStandIn(m_source.mediaFile));
        // The journeys start out unread, so the exchange must ask for them once (readings 1)
        // before it judges the action.
        m_source.unread = std::vector<StoryJourney>{journeyOf(QStringLiteral("j1"))};
        m_server->on("POST", QStringLiteral("/api/v1/story-adventures/journeys/j1/choice"),
                     FakeAnswer::json(200, json::encode(journeyOf(QStringLiteral("j1")))));
        const WatchDictionary reply =
            run(actionOf(kind, QStringLiteral("j1"), media.isEmpty() ? std::nullopt : std::optional<QString>(media)));
        QCOMPARE(reply.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m_source.readings, 1);
        // A choice posts to the server; a picture request does not.
        QCOMPARE(m_server->requests().size(), std::size_t(kind == u"choice" ? 1 : 0));
    }

    void media_data()
    {
        QTest::addColumn<QString>("journey");
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("ok");
        // The map and the narration are sent; video and an unknown journey are refused.
        QTest::newRow("map") << QStringLiteral("j1") << QStringLiteral("map") << true;
        QTest::newRow("narration") << QStringLiteral("j1") << QStringLiteral("audio") << true;
        QTest::newRow("video") << QStringLiteral("j1") << QStringLiteral("video") << false;
        QTest::newRow("unknown journey") << QStringLiteral("j9") << QStringLiteral("map") << false;
    }
    void media()
    {
        QFETCH(QString, journey);
        QFETCH(QString, media);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        m_source.mediaFile = dir.filePath(QStringLiteral("f"));
        QVERIFY(writeMediaStandIn(m_source.mediaFile));
        m_source.journeys = {journeyOf(QStringLiteral("j1"))};
        // The watch is unreachable, so a sent file stays outstanding and can be counted.
        m_pair->setReachable(false);
        m_link->activate();
        QTRY_COMPARE(m_pair->phone->activationState(), WatchActivationState::activated);
        const WatchDictionary reply = run(actionOf(QStringLiteral("media"), journey, media));
        QCOMPARE(reply.value(QStringLiteral("ok")).toBool(), ok);
        QCOMPARE(m_pair->phone->outstandingFileTransfers().size(), std::size_t(ok ? 1 : 0));
    }

    void mediaRefusedWhenTheAccountResetMeanwhile()
    {
        QTemporaryDir dir;
        m_source.mediaFile = dir.filePath(QStringLiteral("f"));
        // The file is never written, and the generation changes during the request; the reply is
        // the generic refusal.
        m_source.resetDuringRequest = true;
        m_source.journeys = {journeyOf(QStringLiteral("j1"))};
        QCOMPARE(run(actionOf(QStringLiteral("media"), QStringLiteral("j1"), QStringLiteral("map")))
                     .value(QStringLiteral("error")).toString(),
                 QStringLiteral("Aktion nicht bestätigt. Bitte am iPhone aktualisieren."));
    }

    void refreshIsConfirmed()
    {
        // A refresh is confirmed and refreshes the source once; an unknown kind such as "dance"
        // gets the generic refusal.
        QCOMPARE(run(actionOf(QStringLiteral("refresh"), {})).value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m_source.refreshes, 1);
        QCOMPARE(run(actionOf(QStringLiteral("dance"), {})).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Aktion nicht bestätigt. Bitte am iPhone aktualisieren."));
    }
};

BREVARO_TEST_GUILESS_MAIN(StoryWatchExchangeTest)

} // namespace brevaro::test

#include "tst_storywatchexchange.moc"
