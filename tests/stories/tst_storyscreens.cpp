// The story adventures screen: its output on the demo account's stories against a golden file,
// the rules of its buttons and dialogs, the page that playback and polls leave as it was, the
// 15-second refresh on an injected clock, and the screens rendered offscreen (at 100 % and, in a
// second run, 200 %) without a QML warning.
#include "StoryFixture.h"

#include "async/Clock.h"
#include "stories/StoryAdventuresViewModel.h"
#include "support/AwaitTask.h"
#include "support/DemoStore.h"
#include "support/Literals.h"
#include "support/ViewModelGolden.h"
#include "support/QmlProblems.h"
#include "support/ShownScreen.h"
#include "ui/ComponentRenderer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtPlugin>

// The player is the real one.
Q_IMPORT_PLUGIN(QtMediaBackend)

namespace brevaro::test {

namespace {

// The demo account's stories on the in-process demo server, loaded by the screen's first load.
struct DemoStories
{
    DemoStories()
        : demo(false)
    {
        stories.media().setDirectory(demo.dir.filePath(QStringLiteral("brevaro-story")));
        demo.store->attachStories(&stories);
    }
    ~DemoStories() { demo.store->attachStories(nullptr); }

    // A shown screen whose first load (lists and pictures) has ended.
    std::unique_ptr<StoryAdventuresViewModel> shownPage()
    {
        auto page = std::make_unique<StoryAdventuresViewModel>(*demo.store, stories, clock);
        page->activate();
        if (!QTest::qWaitFor([&] { return !stories.journeys().empty() && demo.settled(); }, 20000))
            qWarning("the story screen did not finish its first load");
        return page;
    }

    DemoStore demo;
    StoryClientStore stories;
    ManualClock clock;
};

StoryJourney teamJourney(const QString &captain, const QString &myStatus)
{
    StoryJourney journey = smallJourney(QStringLiteral("team-1"), captain);
    journey.kind = QStringLiteral("team");
    (*journey.members)[0].status = myStatus;
    StoryMember other;
    other.userId = QStringLiteral("user-2");
    other.alias = QStringLiteral("Fuchs");
    other.status = QStringLiteral("active");
    StoryMember done = other;
    done.userId = QStringLiteral("user-3");
    done.alias = QStringLiteral("Eule");
    done.status = QStringLiteral("completed");
    journey.members->push_back(other);
    journey.members->push_back(done);
    return journey;
}

} // namespace

class TestStoryScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { test::QmlProblems::uninstall(); }
    void demoData();
    void unchangedPollRebuildsNothing();
    void pollsEvery15SecondsWhileShown();
    void startButtonsFollowActiveJourneys_data();
    void startButtonsFollowActiveJourneys();
    void teamStartAsksFirst();
    void cardRulesForCaptainAndMember();
    void leavingEndsOrLeaves_data();
    void leavingEndsOrLeaves();
    void failedLoadsShowTheirTexts();
    void secondPlayerStopsTheFirst();
    void playbackKeepsThePage_data();
    void playbackKeepsThePage();
    void render_data();
    void render();

private:
    QQmlEngine *m_engine = nullptr;
    QTemporaryDir m_dir;
};

void TestStoryScreens::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    test::QmlProblems::install();
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestStoryScreens::demoData()
{
    DemoStories d;
    const auto page = d.shownPage();
    QCOMPARE(page->journeys().size(), std::size_t(2));
    QCOMPARE(page->catalog().size(), std::size_t(3));
    testModels(page.get());
    // Every picture the screen shows has arrived.
    QVERIFY(!page->journeys()[0].map.image.source.isEmpty());
    QVERIFY(!page->catalog()[2].map.source.isEmpty());
    page->openJourney(1);
    verifyViewModel(page.get(), goldenFile(QStringLiteral("stories")),
                    {{d.stories.media().directory(), QStringLiteral("<cache>")}});
}

void TestStoryScreens::unchangedPollRebuildsNothing()
{
    DemoStories d;
    const auto page = d.shownPage();
    QSignalSpy journeyResets(page->journeysModel(), &QAbstractItemModel::modelReset);
    QSignalSpy catalogResets(page->catalogModel(), &QAbstractItemModel::modelReset);
    QSignalSpy rebuilt(page.get(), &StoryAdventuresViewModel::stateChanged);
    QSignalSpy loading(&d.stories, &StoryClientStore::loadingChanged);
    d.clock.advance(std::chrono::seconds(15));
    QTRY_COMPARE(loading.count(), 2);
    QCOMPARE(journeyResets.count(), 0);
    QCOMPARE(catalogResets.count(), 0);
    QCOMPARE(rebuilt.count(), 0);
}

void TestStoryScreens::pollsEvery15SecondsWhileShown()
{
    StoryFixture f;
    f.serveStories({});
    ManualClock clock;
    auto page = std::make_unique<StoryAdventuresViewModel>(*f.store, *f.stories, clock);
    page->activate();
    for (int second = 1; second <= 40; ++second) {
        QTRY_VERIFY(!f.stories->loading());
        clock.advance(std::chrono::seconds(1));
        // The woken loop goes on from the event loop.
        QTest::qWait(5);
    }
    QTRY_VERIFY(!f.stories->loading());
    QCOMPARE(f.requestCount("GET", catalogPath), 3);
    page.reset();
    clock.advance(std::chrono::seconds(60));
    QTest::qWait(50);
    QCOMPARE(f.requestCount("GET", catalogPath), 3);
}

void TestStoryScreens::startButtonsFollowActiveJourneys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("myStatus");
    QTest::addColumn<bool>("solo");
    QTest::addColumn<bool>("team");
    QTest::newRow("active solo") << "solo" << "active" << false << true;
    QTest::newRow("left solo") << "solo" << "left" << true << true;
    QTest::newRow("active team") << "team" << "active" << true << false;
}

void TestStoryScreens::startButtonsFollowActiveJourneys()
{
    QFETCH(QString, kind);
    QFETCH(QString, myStatus);
    StoryFixture f;
    StoryJourney journey = smallJourney("j1", "user-1");
    journey.kind = kind;
    (*journey.members)[0].status = myStatus;
    // The rule holds on every card, also for stories without a journey.
    f.server.on("GET", catalogPath, jsonAnswer(StoryCatalog{true, {smallStory(), smallStory("wald")}}));
    f.server.on("GET", journeysPath, jsonAnswer(std::vector<StoryJourney>{journey}));
    f.server.on("GET", rewardsPath, FakeAnswer::json(200, "[]"));
    StoryAdventuresViewModel page(*f.store, *f.stories);
    awaitTask(f.stories->refresh());
    for (const StoryCardRow &card : page.catalog()) {
        QTEST(card.soloEnabled, "solo");
        QTEST(card.teamEnabled, "team");
    }
}

void TestStoryScreens::teamStartAsksFirst()
{
    StoryFixture f;
    f.serveStories({});
    f.server.on("POST", journeysPath, jsonAnswer(smallJourney("neu", "user-1")));
    StoryAdventuresViewModel page(*f.store, *f.stories);
    awaitTask(f.stories->refresh());
    page.askTeamStart(QStringLiteral("kueste"));
    QCOMPARE(page.confirmationTitle(),
             QStringLiteral("Team erstellen? Dein Alias und deine Reisekilometer werden mit dem Team geteilt."));
    QCOMPARE(page.confirmationAction(), QStringLiteral("Team erstellen"));
    page.dismiss();
    QVERIFY(!page.teamStartStory());
    QTest::qWait(50);
    QCOMPARE(f.requestCount("POST", journeysPath), 0);
    page.askTeamStart(QStringLiteral("kueste"));
    page.confirm();
    QVERIFY(page.confirmationTitle().isEmpty());
    QTRY_COMPARE(f.requestCount("POST", journeysPath), 1);
    QCOMPARE(bodyOf(f.server.requestsTo("POST", journeysPath).first()).value("kind").toString(), QStringLiteral("team"));
}

void TestStoryScreens::cardRulesForCaptainAndMember()
{
    StoryFixture f;
    StoryJourney invited = teamJourney(QStringLiteral("user-2"), QStringLiteral("active"));
    invited.id = QStringLiteral("einladung");
    (*invited.members)[0].userId = QStringLiteral("user-9");
    StoryJourney member = teamJourney(QStringLiteral("user-2"), QStringLiteral("invited"));
    member.id = QStringLiteral("mitglied");
    member.travelledMeters = 12345;
    member.bankedMeters = 500;
    member.shortfallMeters = 250;
    StoryJourney captain = teamJourney(QStringLiteral("user-1"), QStringLiteral("active"));
    captain.id = QStringLiteral("leitung");
    f.serveStories({invited, member, captain});
    CommunityOverview community;
    Friend confirmed;
    confirmed.id = QStringLiteral("friend-1");
    confirmed.alias = QStringLiteral("Dachs");
    confirmed.status = QStringLiteral("accepted");
    Friend asked = confirmed;
    asked.id = QStringLiteral("friend-2");
    asked.status = QStringLiteral("pending");
    community.friends = {confirmed, asked};
    f.store->setCommunity(community);
    StoryAdventuresViewModel page(*f.store, *f.stories);
    awaitTask(f.stories->refresh());
    const auto &cards = page.journeys();

    QVERIFY(!cards[0].member);
    QVERIFY(cards[0].distanceLine.isEmpty());

    // Any membership status counts; another member leads.
    QVERIFY(cards[1].member);
    QCOMPARE(cards[1].kindLabel, QStringLiteral("Gemeinsame Reise"));
    QCOMPARE(cards[1].distanceLine, QStringLiteral("12,35 km gereist · 0,50 km vorgemerkt"));
    QCOMPARE(cards[1].shortfallLine, QStringLiteral("Nach Datenkorrektur noch 0,25 km aufzuholen."));
    QCOMPARE(cards[1].map.accessibleName, QStringLiteral("Reisekarte, 12,35 km zurückgelegt"));
    QVERIFY(cards[1].choices.empty());
    QCOMPARE(cards[1].choiceHint, QStringLiteral("Die Teamleitung entscheidet über den nächsten Weg."));
    QCOMPARE(cards[1].leaveLabel, QStringLiteral("Team verlassen"));
    QVERIFY(!cards[1].showsTeamTools);
    // The member rows: active and completed ones, not the invited account.
    QCOMPARE(cards[1].members.size(), std::size_t(2));

    QCOMPARE(cards[2].choices.size(), std::size_t(1));
    QCOMPARE(cards[2].choices[0].label, QStringLiteral("Nordpfad · 1,20 km"));
    QVERIFY(cards[2].choiceHint.isEmpty());
    QCOMPARE(cards[2].leaveLabel, QStringLiteral("Abenteuer beenden"));
    QVERIFY(cards[2].showsTeamTools);
    QCOMPARE(cards[2].friends.size(), std::size_t(1));
    QCOMPARE(cards[2].friends[0].userId, QStringLiteral("friend-1"));
    QCOMPARE(cards[2].transferTargets.size(), std::size_t(1));
    QCOMPARE(cards[2].transferTargets[0].userId, QStringLiteral("user-2"));
    QCOMPARE(cards[2].encounter.size(), std::size_t(1));

    // Accepting an invitation asks first and then shares.
    const QString team = journeysPath + QStringLiteral("/einladung/team");
    f.server.on("POST", team, FakeAnswer::json(204, {}));
    page.askJoin(QStringLiteral("einladung"));
    QCOMPARE(page.confirmationTitle(), QStringLiteral("Alias und Reisekilometer mit dem Team teilen?"));
    page.confirm();
    QTRY_COMPARE(f.requestCount("POST", team), 1);
    const QJsonObject body = bodyOf(f.server.requestsTo("POST", team).first());
    QCOMPARE(body.value("action").toString(), QStringLiteral("accept"));
    QCOMPARE(body.value("user_id").toString(), QString());
    QVERIFY(body.value("sharing_accepted").toBool());
}

void TestStoryScreens::leavingEndsOrLeaves_data()
{
    QTest::addColumn<QString>("captain");
    QTest::addColumn<QString>("action");
    QTest::newRow("captain") << "user-1" << "end";
    QTest::newRow("member") << "user-2" << "leave";
}

void TestStoryScreens::leavingEndsOrLeaves()
{
    QFETCH(QString, captain);
    StoryFixture f;
    f.serveStories({teamJourney(captain, QStringLiteral("active"))});
    const QString team = journeysPath + QStringLiteral("/team-1/team");
    f.server.on("POST", team, FakeAnswer::json(204, {}));
    StoryAdventuresViewModel page(*f.store, *f.stories);
    awaitTask(f.stories->refresh());
    page.askLeave(QStringLiteral("team-1"));
    QCOMPARE(page.confirmationTitle(), QStringLiteral("Diese Reise wirklich verlassen?"));
    QVERIFY(page.confirmationDestructive());
    page.confirm();
    QTRY_COMPARE(f.requestCount("POST", team), 1);
    QTEST(bodyOf(f.server.requestsTo("POST", team).first()).value("action").toString(), "action");
}

void TestStoryScreens::failedLoadsShowTheirTexts()
{
    StoryFixture f;
    StoryJourney journey = smallJourney("j1", "user-1");
    journey.story.nodes[0].content.audioId = QStringLiteral("ton");
    StoryEarnedReward reward;
    reward.id = QStringLiteral("erfolg-1");
    reward.reward.id = QStringLiteral("halbzeit");
    reward.reward.kind = QStringLiteral("certificate");
    StoryEarnedReward badge = reward;
    badge.id = QStringLiteral("erfolg-2");
    badge.reward.kind = QStringLiteral("badge");
    f.serveStories({journey}, {reward, badge});
    f.server.on("GET", infoPath("ton"), FakeAnswer::json(404, R"({"detail":"weg"})"));
    f.server.on("GET", certificatePath("erfolg-1"), FakeAnswer::json(500, "{}"));
    StoryAdventuresViewModel page(*f.store, *f.stories);
    awaitTask(f.stories->refresh());
    QVERIFY(page.rewards()[0].certificate);
    QVERIFY(!page.rewards()[1].certificate);

    const StoryMediaRow narration = page.journeys()[0].encounter[0].players[0];
    QCOMPARE(narration.label, QStringLiteral("Erzählung abspielen"));
    page.play(narration.key, narration.id, false);
    QCOMPARE(page.journeys()[0].encounter[0].players[0].label, QStringLiteral("Wird geladen …"));
    QTRY_COMPARE(page.journeys()[0].encounter[0].players[0].error, QStringLiteral("Medium konnte nicht geladen werden"));
    QVERIFY(!page.journeys()[0].encounter[0].players[0].loading);
    QVERIFY(!page.journeys()[0].encounter[0].players[0].showsPlayer);

    page.loadCertificate(QStringLiteral("erfolg-1"));
    QTRY_COMPARE(page.rewards()[0].error, QStringLiteral("Urkunde konnte nicht geladen werden"));
    QVERIFY(!page.rewards()[0].certificateLoaded);
    // A later success shows the share button with the old text still below.
    f.server.on("GET", certificatePath("erfolg-1"), FakeAnswer::text(200, "%PDF-1.4"));
    page.loadCertificate(QStringLiteral("erfolg-1"));
    QTRY_VERIFY(page.rewards()[0].certificateLoaded);
    QCOMPARE(page.rewards()[0].error, QStringLiteral("Urkunde konnte nicht geladen werden"));
    // The earned reward's own id, not the inner reward's.
    QCOMPARE(f.requestCount("GET", certificatePath("halbzeit")), 0);
    // None of it is a story error.
    QVERIFY(!f.stories->error());
}

// The player is tried here, not in the sanitized run: the sound server's client library keeps
// memory until exit.
void TestStoryScreens::secondPlayerStopsTheFirst()
{
    StoryFixture f;
    MediaPlayback *first = f.stories->player(QUrl::fromLocalFile(f.dir.filePath("eins.wav")));
    QVERIFY(first);
    QPointer<MediaPlayback> watched(first);
    MediaPlayback *second = f.stories->player(QUrl::fromLocalFile(f.dir.filePath("zwei.wav")));
    QVERIFY(first != second);
    QVERIFY(watched.isNull() || watched->source().isEmpty());
    QCOMPARE(f.stories->currentPlayer(), second);
    QTRY_VERIFY(watched.isNull());
    f.stories->reset();
    QVERIFY(!f.stories->currentPlayer());
}

void TestStoryScreens::playbackKeepsThePage_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("start") << QStringList{u"play"_s};
    QTest::newRow("pause") << QStringList{u"play"_s, u"pause"_s};
    // Another medium takes the one player.
    QTest::newRow("end") << QStringList{u"play"_s, u"end"_s};
    // Polls bring a journey above the open one and take it away again.
    QTest::newRow("other journey") << QStringList{u"add"_s, u"drop"_s};
}

// Starting, pausing or ending a narration of the shown screen, or another journey coming and going,
// leaves the open card with its open diary and transcript and the scroll position as they were.
void TestStoryScreens::playbackKeepsThePage()
{
    QFETCH(QStringList, steps);
    StoryFixture f;
    StoryJourney journey = smallJourney(u"j1"_s, u"user-1"_s);
    journey.currentNode = u"b"_s;
    journey.visited = std::vector<QString>{u"a"_s, u"b"_s};
    journey.story.nodes[0].content.imageId = u"bild"_s;
    journey.story.nodes[0].content.audioId = u"ton"_s;
    f.serveStories({journey});
    StoryMediaInfo picture = mediaInfo(u"bild"_s, u"image/png"_s);
    picture.transcript = u"Ein Hafen im Nebel"_s;
    f.server.on("GET", infoPath(u"bild"_s), jsonAnswer(picture));
    f.server.on("GET", mediaPath(u"bild"_s), FakeAnswer::text(200, "kein Bild"));
    f.serveMedium(u"ton"_s, u"audio/wav"_s, "RIFF");
    StoryAdventuresViewModel page(*f.store, *f.stories);
    testModels(&page);
    awaitTask(f.stories->refresh());
    // The picture's first download adds its note.
    QTRY_COMPARE(page.journeys()[0].diary[0].notes.size(), std::size_t(1));

    ShownScreen shown(*m_engine, QUrl(u"qrc:/qt/qml/Brevaro/Stories/StoryAdventuresView.qml"_s), &page, {390, 500});
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    const QPointer<QQuickItem> card = shown.find(u"journey-j1"_s);
    QVERIFY(card);
    QQuickItem *diary = shown.find(u"diary-j1"_s);
    QVERIFY(diary);
    QMetaObject::invokeMethod(diary, "clicked");
    QQuickItem *transcript = shown.find(u"transcript-bild"_s);
    QVERIFY(transcript);
    QMetaObject::invokeMethod(transcript, "clicked");
    QTRY_VERIFY(shown.item->property("contentHeight").toDouble() > 1500);
    shown.item->setProperty("contentY", 600.0);

    QSignalSpy resets(page.journeysModel(), &QAbstractItemModel::modelReset);
    const auto narration = [&] { return page.journeys().back().diary[0].players[0]; };
    for (const QString &step : std::as_const(steps)) {
        if (step == u"play") {
            page.play(narration().key, narration().id, false);
            QTRY_VERIFY(narration().showsPlayer);
            QVERIFY(narration().active);
        } else if (step == u"pause") {
            page.togglePlayback();
        } else if (step == u"end") {
            f.stories->player(QUrl::fromLocalFile(f.dir.filePath(u"anders.wav"_s)));
            QTRY_VERIFY(!narration().active);
        } else {
            const bool add = step == u"add";
            f.serveStories(add ? std::vector{smallJourney(u"j0"_s, u"user-1"_s), journey} : std::vector{journey});
            awaitTask(f.stories->refresh());
            QCOMPARE(page.journeys().size(), add ? std::size_t(2) : std::size_t(1));
        }
    }
    QCOMPARE(shown.find(u"diary-j1"_s)->property("text").toString(), u"▾ Reisetagebuch"_s);
    QCOMPARE(shown.find(u"transcript-bild"_s)->property("text").toString(), u"▾ Transkript / Beschreibung"_s);
    QCOMPARE(shown.item->property("contentY").toDouble(), 600.0);
    QCOMPARE(shown.find(u"journey-j1"_s), card.data());
    QCOMPARE(resets.count(), 0);
}

void TestStoryScreens::render_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<int>("opened");
    QTest::newRow("screen") << "StoryAdventuresView" << -1;
    QTest::newRow("journey") << "StoryJourneyView" << 1;
    QTest::newRow("map") << "StoryJourneyMapView" << 0;
}

void TestStoryScreens::render()
{
    QFETCH(QString, component);
    QFETCH(int, opened);
    DemoStories d;
    const auto page = d.shownPage();
    page->openJourney(opened);
    test::QmlProblems::all().clear();
    const QString file = m_dir.filePath(component + QStringLiteral(".png"));
    const auto error = renderComponentToPng(
        *m_engine, {QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/Stories/") + component + QStringLiteral(".qml")),
                    {{QStringLiteral("model"), QVariant::fromValue(page.get())}}, {390, 0}},
        file);
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY2(test::QmlProblems::all().isEmpty(), qPrintable(test::QmlProblems::all().join(u'\n')));
    const QImage image(file);
    QVERIFY(!image.isNull());
    QVERIFY(image.height() > 300);
    const QString keep = qEnvironmentVariable("BREVARO_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        const QString name = keep + QStringLiteral("/") + component + QStringLiteral("-")
                             + qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")) + QStringLiteral(".png");
        QFile::remove(name);
        QFile::copy(file, name);
    }
}

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestStoryScreens)

} // namespace brevaro::test

#include "tst_storyscreens.moc"
