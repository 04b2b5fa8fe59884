// The story store against the fake server: request forms, the refresh's rules, the generation
// rule, cancellations, and the media cache with its shared downloads, budget and id checks.
#include "StoryFixture.h"

#include "async/Errors.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace brevaro::test {

namespace {

// Anchored, so the whole request id must be an uppercase hex UUID in 8-4-4-4-12 groups; lowercase
// digits or surrounding braces do not match.
const QRegularExpression upperUuid(
    QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));

// Awaits a file and returns the failure it ended with, if any.
std::exception_ptr fileFailure(StoryClientStore &stories, const QString &id, bool certificate = false)
{
    // Every exception type is caught, so the caller can rethrow it and check the type itself.
    try {
        awaitTask(stories.file(id, certificate));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

class TestStoryClientStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startSendsKindAndSharing_data();
    void startSendsKindAndSharing();
    void choiceQuotesNodeAndRevisionWithFreshRequestID();
    void teamActionsShareOnlyOnAccept_data();
    void teamActionsShareOnlyOnAccept();
    void refreshPublishesAndAsksForTheEnvelope();
    void disabledCatalogEmptiesListsAndAsksNothingMore();
    void runningRefreshIsNotRepeated();
    void rewardsFailureKeepsTheLists();
    void cancelledRefreshIsNoError();
    void resetDropsLateAnswers();
    void configureKeepsOrResets();
    void failedStartShowsTheServersText();
    void watchJourneysAndMedia();

    void sharedDownload();
    void extensionByMime_data();
    void extensionByMime();
    void mediaAndCertificateWithTheSameID();
    void invalidIDsAreRefusedBeforeAnyRequest_data();
    void invalidIDsAreRefusedBeforeAnyRequest();
    void budgetEvictsInIDOrder();
    void deletedFileIsFetchedAgain();
    void resetDuringDownloadLeavesNothing();
    void downloadsRunAtMostFourAtOnce();
    void earlierRunsFilesGoWithTheFirstNewOne();
    void foreignAndLinkedFoldersAreLeftAlone_data();
    void foreignAndLinkedFoldersAreLeftAlone();
};

void TestStoryClientStore::startSendsKindAndSharing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("sharing");
    QTest::newRow("solo") << "solo" << false;
    QTest::newRow("team") << "team" << true;
}

void TestStoryClientStore::startSendsKindAndSharing()
{
    QFETCH(QString, kind);
    StoryFixture f;
    f.serveStories({});
    // The POST answers with a journey, and serveStories above supplies the catalog, journeys and
    // rewards that the following refresh fetches.
    f.server.on("POST", journeysPath, jsonAnswer(smallJourney("neu", "user-1")));
    awaitTask(f.stories->start(smallStory(), kind));
    const auto sent = f.server.requestsTo("POST", journeysPath);
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = bodyOf(sent.first());
    QCOMPARE(body.value("story_id").toString(), QStringLiteral("kueste"));
    QCOMPARE(body.value("kind").toString(), kind);
    // Sharing is accepted only for the team kind.
    QTEST(body.value("sharing_accepted").toBool(), "sharing");
    // The new journey shows through the refresh that follows.
    QCOMPARE(f.requestCount("GET", journeysPath), 1);
}

void TestStoryClientStore::choiceQuotesNodeAndRevisionWithFreshRequestID()
{
    StoryFixture f;
    const StoryJourney journey = smallJourney("j1", "user-1");
    f.serveStories({journey});
    const QString path = journeysPath + QStringLiteral("/j1/choice");
    f.server.on("POST", path, jsonAnswer(journey));
    // Both taps send the same journey at revision 5, so only the request id can differ between
    // them.
    for (int tap = 0; tap < 2; ++tap) {
        // The lambda receives the client from mutateJourney and holds its own copy of the journey.
        StoryClientStore::JourneyOperation choose = [journey](APIClient client) {
            return StoryClientStore::choose(std::move(client), journey, journey.story.edges.front());
        };
        awaitTask(f.stories->mutateJourney(choose));
    }
    const auto sent = f.server.requestsTo("POST", path);
    QCOMPARE(sent.size(), 2);
    QStringList ids;
    for (const RecordedRequest &request : sent) {
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value("node_id").toString(), QStringLiteral("a"));
        QCOMPARE(body.value("edge_id").toString(), QStringLiteral("ab"));
        QCOMPARE(body.value("revision").toInteger(), 5);
        ids << body.value("request_id").toString();
        QVERIFY2(upperUuid.match(ids.last()).hasMatch(), qPrintable(ids.last()));
    }
    // Two identical choices still carry different request ids.
    QVERIFY(ids[0] != ids[1]);
    // There is one catalog request per tap, because each successful mutation is followed by a
    // refresh.
    QCOMPARE(f.requestCount("GET", catalogPath), 2);
}

void TestStoryClientStore::teamActionsShareOnlyOnAccept_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("sharing");
    QTest::newRow("accept") << "accept" << "" << true;
    QTest::newRow("leave") << "leave" << "" << false;
    QTest::newRow("end") << "end" << "" << false;
    QTest::newRow("invite") << "invite" << "friend-7" << false;
    QTest::newRow("transfer") << "transfer" << "user-2" << false;
}

void TestStoryClientStore::teamActionsShareOnlyOnAccept()
{
    QFETCH(QString, action);
    QFETCH(QString, user);
    StoryFixture f;
    const StoryJourney journey = smallJourney("j 1", "user-1");
    f.serveStories({journey});
    // The id travels as one percent-encoded segment; the server sees it decoded.
    const QString path = journeysPath + QStringLiteral("/j 1/team");
    // A 204 answer carrying no journey still counts as success, as the error check at the end
    // shows.
    f.server.on("POST", path, FakeAnswer::json(204, {}));
    StoryClientStore::JourneyOperation operation = [journey, action, user](APIClient client) {
        return StoryClientStore::team(std::move(client), journey, action, user);
    };
    awaitTask(f.stories->mutateJourney(operation));
    const auto sent = f.server.requestsTo("POST", path);
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = bodyOf(sent.first());
    QCOMPARE(body.value("action").toString(), action);
    // Actions that name no user yield an empty user_id here.
    QCOMPARE(body.value("user_id").toString(), user);
    QTEST(body.value("sharing_accepted").toBool(), "sharing");
    QVERIFY(!f.stories->error());
}

void TestStoryClientStore::refreshPublishesAndAsksForTheEnvelope()
{
    StoryFixture f;
    StoryEarnedReward reward;
    reward.id = QStringLiteral("r1");
    f.serveStories({smallJourney("j1", "user-1")}, {reward});
    QSignalSpy envelope(f.stories.get(), &StoryClientStore::watchEnvelopeDue);
    QSignalSpy journeys(f.stories.get(), &StoryClientStore::journeysChanged);
    // One refresh fetches the catalog, journeys and rewards and publishes all three.
    awaitTask(f.stories->refresh());
    QCOMPARE(f.stories->catalog().size(), std::size_t(1));
    QCOMPARE(f.stories->journeys().size(), std::size_t(1));
    QCOMPARE(f.stories->rewards().front().id, QStringLiteral("r1"));
    QVERIFY(!f.stories->loading());
    QCOMPARE(envelope.count(), 1);
    // The same answer again publishes nothing new.
    awaitTask(f.stories->refresh());
    QCOMPARE(journeys.count(), 1);
    // The envelope signal fires again even so: it follows every successful refresh, not only a
    // change.
    QCOMPARE(envelope.count(), 2);
}

void TestStoryClientStore::disabledCatalogEmptiesListsAndAsksNothingMore()
{
    StoryFixture f;
    f.serveStories({smallJourney("j1", "user-1")});
    awaitTask(f.stories->refresh());
    // Both routes fail first, which records an error to compare against below.
    f.server.on("GET", journeysPath, FakeAnswer::json(500, R"({"detail":"kaputt"})"));
    f.server.on("GET", catalogPath, FakeAnswer::json(503, R"({"detail":"weg"})"));
    awaitTask(f.stories->refresh());
    const std::optional<QString> earlier = f.stories->error();
    QVERIFY(earlier);

    f.server.on("GET", catalogPath, jsonAnswer(StoryCatalog{false, {}}));
    QSignalSpy envelope(f.stories.get(), &StoryClientStore::watchEnvelopeDue);
    const auto before = f.server.requests().size();
    awaitTask(f.stories->refresh());
    // Only the catalog is requested: a disabled catalog ends the refresh before journeys and
    // rewards are fetched.
    QCOMPARE(f.server.requests().size(), before + 1);
    QVERIFY(!f.stories->enabled());
    QVERIFY(f.stories->journeys().empty());
    QVERIFY(f.stories->rewards().empty());
    // This refresh neither clears nor replaces the earlier error.
    QCOMPARE(f.stories->error(), earlier);
    QVERIFY(!f.stories->loading());
    // The envelope signal is still raised once.
    QCOMPARE(envelope.count(), 1);
}

void TestStoryClientStore::runningRefreshIsNotRepeated()
{
    StoryFixture f;
    f.serveStories({});
    // The delayed catalog answer keeps the first refresh loading while the second one is called.
    f.server.on("GET", catalogPath, jsonAnswer(StoryCatalog{true, {}}).after(std::chrono::milliseconds(200)));
    auto first = f.stories->refresh();
    QVERIFY(f.stories->loading());
    // A refresh called while another runs sends no requests of its own.
    awaitTask(f.stories->refresh());
    awaitTask(std::move(first));
    QCOMPARE(f.requestCount("GET", catalogPath), 1);
}

void TestStoryClientStore::rewardsFailureKeepsTheLists()
{
    StoryFixture f;
    const StoryJourney old = smallJourney("alt", "user-1");
    f.serveStories({old});
    awaitTask(f.stories->refresh());
    f.server.on("GET", journeysPath, jsonAnswer(std::vector<StoryJourney>{smallJourney("neu", "user-1")}));
    f.server.on("GET", rewardsPath, FakeAnswer::json(500, R"({"detail":"Belohnungen fehlen"})"));
    QSignalSpy envelope(f.stories.get(), &StoryClientStore::watchEnvelopeDue);
    awaitTask(f.stories->refresh());
    // The new journey list is not published because rewards failed, so the round is dropped as a
    // whole.
    QCOMPARE(f.stories->journeys().front().id, QStringLiteral("alt"));
    // The error is the client's text for the status code, not the server's detail.
    QCOMPARE(f.stories->error(), APIClient::statusMessage(500));
    QVERIFY(!f.stories->loading());
    // A failed refresh raises no envelope request.
    QCOMPARE(envelope.count(), 0);
}

void TestStoryClientStore::cancelledRefreshIsNoError()
{
    StoryFixture f;
    f.serveStories({});
    // A stalled answer never arrives, so only the stop token can end the refresh.
    f.server.on("GET", catalogPath, FakeAnswer::stalled());
    std::stop_source leaving;
    auto refresh = f.stories->refresh(leaving.get_token());
    // Waiting until the request reaches the server makes the stop cancel a request already in
    // flight.
    QVERIFY(f.server.waitForRequests(1));
    leaving.request_stop();
    awaitTask(std::move(refresh));
    // Cancellation leaves no error and ends loading.
    QVERIFY(!f.stories->error());
    QVERIFY(!f.stories->loading());
}

void TestStoryClientStore::resetDropsLateAnswers()
{
    StoryFixture f;
    f.serveStories({smallJourney("j1", "user-1")});
    f.server.on("GET", catalogPath, jsonAnswer(StoryCatalog{true, {smallStory()}}).after(lateAnswer));
    auto refresh = f.stories->refresh();
    QVERIFY(f.server.waitForRequests(1));
    // The reset runs while the catalog answer is still delayed, and it reaches the story store
    // through the fixture's connection.
    f.store->resetSessionState();
    awaitTask(std::move(refresh));
    // The answer that arrives after the reset is discarded, and the store is left without a client
    // or an account.
    QVERIFY(f.stories->catalog().empty());
    QVERIFY(f.stories->journeys().empty());
    QVERIFY(!f.stories->loading());
    QVERIFY(!f.stories->client());
    QCOMPARE(f.stories->accountID(), QString());
}

void TestStoryClientStore::configureKeepsOrResets()
{
    StoryFixture f;
    f.serveStories({smallJourney("j1", "user-1")});
    awaitTask(f.stories->refresh());
    // Configuring the same account again keeps the generation and the lists.
    const QUuid generation = f.stories->generation();
    f.store->configureAdventures();
    QCOMPARE(f.stories->generation(), generation);
    QCOMPARE(f.stories->journeys().size(), std::size_t(1));
    // A different account gets a new generation and empty lists.
    f.stories->configure(f.store->apiClient(), QStringLiteral("user-2"));
    QVERIFY(f.stories->generation() != generation);
    QVERIFY(f.stories->journeys().empty());
    QCOMPARE(f.stories->accountID(), QStringLiteral("user-2"));
}

void TestStoryClientStore::failedStartShowsTheServersText()
{
    StoryFixture f;
    f.serveStories({});
    f.server.on("POST", journeysPath, FakeAnswer::json(409, R"({"detail":"Du hast bereits eine aktive Reise."})"));
    awaitTask(f.stories->start(smallStory(), QStringLiteral("solo")));
    // A failed start shows the client's text for status 409, not the detail in the body.
    QCOMPARE(f.stories->error(), APIClient::statusMessage(409));
    // No refresh follows a failed start.
    QCOMPARE(f.requestCount("GET", catalogPath), 0);
    // A refresh that succeeds clears it.
    awaitTask(f.stories->refresh());
    QVERIFY(!f.stories->error());
}

void TestStoryClientStore::watchJourneysAndMedia()
{
    StoryFixture f;
    // This journey's only member is marked as left.
    StoryJourney left = smallJourney("links", "user-1");
    (*left.members)[0].status = QStringLiteral("left");
    StoryJourney done = smallJourney("fertig", "user-1");
    done.status = QStringLiteral("completed");
    f.serveStories({left, done, smallJourney("j1", "user-9"), smallJourney("j2", "user-1"), smallJourney("j3", "user-1")});
    awaitTask(f.stories->refresh());
    // The journey whose member left and the completed journey are dropped. j1 stays although
    // user-9 is its captain. j3, which differs from j2 only in its id, is left out, so no more
    // than two come back here.
    const auto shown = f.stories->watchJourneys();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].id, QStringLiteral("j1"));
    QCOMPARE(shown[1].id, QStringLiteral("j2"));

    StoryJourney journey = smallJourney("j1", "user-1");
    journey.story.nodes[0].content.imageId = QStringLiteral("bild");
    journey.story.nodes[0].content.audioId = QStringLiteral("ton");
    journey.story.nodes[0].content.videoId = QStringLiteral("film");
    // The list holds the map id, then the current node's image and audio; the video id is not
    // among them.
    QCOMPARE(StoryClientStore::watchMediaIDs(journey), (QStringList{"kueste-karte", "bild", "ton"}));
    journey.currentNode = QStringLiteral("nirgends");
    // When the current node is not found, the map id remains and image and audio become empty
    // strings, keeping three entries.
    QCOMPARE(StoryClientStore::watchMediaIDs(journey), (QStringList{"kueste-karte", "", ""}));
}

// ---- media cache --------------------------------------------------------------------------------

void TestStoryClientStore::sharedDownload()
{
    StoryFixture f;
    // The 100 ms delay keeps the first download open while the second call is made.
    f.serveMedium("karte", "image/png", "PNGDATA", std::chrono::milliseconds(100));
    auto first = f.stories->file("karte", false);
    auto second = f.stories->file("karte", false);
    const QString a = awaitTask(std::move(first));
    const QString b = awaitTask(std::move(second));
    // Both callers get the same path from one shared download.
    QCOMPARE(a, b);
    QCOMPARE(f.requestCount("GET", infoPath("karte")), 1);
    QCOMPARE(f.requestCount("GET", mediaPath("karte")), 1);
    // The fetched description is kept in mediaInfo under its id.
    QCOMPARE(f.stories->mediaInfo().at("karte").mime, QStringLiteral("image/png"));
    // Cached now: answered without a request.
    QCOMPARE(awaitTask(f.stories->file("karte", false)), a);
    QCOMPARE(f.requestCount("GET", mediaPath("karte")), 1);
    // Written by its owner only.
    QCOMPARE(QFileInfo(a).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

void TestStoryClientStore::extensionByMime_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp3") << "audio/mpeg" << ".mp3";
    QTest::newRow("m4a") << "audio/mp4" << ".m4a";
    QTest::newRow("mp4") << "video/mp4" << ".mp4";
    QTest::newRow("png") << "image/png" << ".png";
    QTest::newRow("jpeg") << "image/jpeg" << ".jpg";
    // A type outside the known list, or no type at all, gets the generic suffix.
    QTest::newRow("wav") << "audio/wav" << ".media";
    QTest::newRow("none") << "" << ".media";
}

void TestStoryClientStore::extensionByMime()
{
    QFETCH(QString, mime);
    QFETCH(QString, suffix);
    StoryFixture f;
    f.serveMedium("m1", mime, "bytes");
    const QString path = awaitTask(f.stories->file("m1", false));
    // The file is named after the id, plus the suffix chosen from the mime type, inside the cache
    // directory.
    QCOMPARE(path, f.stories->media().directory() + QStringLiteral("/m1") + suffix);
}

void TestStoryClientStore::mediaAndCertificateWithTheSameID()
{
    StoryFixture f;
    f.serveMedium("x1", "application/octet-stream", "MEDIUM");
    // The certificate route returns the bytes directly, and no description is requested for it.
    f.server.on("GET", certificatePath("x1"), FakeAnswer::text(200, "%PDF-1.4 certificate"));
    const QString medium = awaitTask(f.stories->file("x1", false));
    const QString certificate = awaitTask(f.stories->file("x1", true));
    QVERIFY(medium != certificate);
    // Certificates are stored as id.pdf, so they do not collide with the medium of the same id.
    QVERIFY(certificate.endsWith(u"/x1.pdf"));
    // Each asks for its own file again from the cache, not the other's.
    QCOMPARE(awaitTask(f.stories->file("x1", false)), medium);
    QFile file(medium);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The medium's file still holds its own bytes after the certificate was stored.
    QCOMPARE(file.readAll(), QByteArray("MEDIUM"));
    QCOMPARE(f.requestCount("GET", certificatePath("x1")), 1);
    // The single info request came from the medium.
    QCOMPARE(f.requestCount("GET", infoPath("x1")), 1);
}

void TestStoryClientStore::invalidIDsAreRefusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("empty") << "";
    // 101 characters is one more than the longest accepted id, which the final check shows to be
    // 100.
    QTest::newRow("101 characters") << QString(101, u'a');
    QTest::newRow("dot") << "bild.png";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("parent") << "..";
    QTest::newRow("final newline") << "karte\n";
    QTest::newRow("umlaut") << "kätzchen";
}

void TestStoryClientStore::invalidIDsAreRefusedBeforeAnyRequest()
{
    QFETCH(QString, id);
    StoryFixture f;
    // Media and certificates pass through the same id check.
    for (bool certificate : {false, true}) {
        const auto failure = fileFailure(*f.stories, id, certificate);
        QVERIFY(failure);
        // The failure must be a StoryFileRefused, not just any exception.
        QVERIFY_THROWS_EXCEPTION(StoryFileRefused, std::rethrow_exception(failure));
    }
    // Refusal happens before any request reaches the server.
    QVERIFY(f.server.requests().empty());
    QVERIFY(StoryMediaCache::isValidID(QString(100, u'a')));
}

void TestStoryClientStore::budgetEvictsInIDOrder()
{
    StoryFixture f;
    // The budget is in bytes: b (200), a (100) and c (150) fill 450 of 500.
    f.stories->media().setBudget(500);
    f.serveMedium("b", "", QByteArray(200, 'b'));
    f.serveMedium("a", "", QByteArray(100, 'a'));
    f.serveMedium("c", "", QByteArray(150, 'c'));
    f.serveMedium("d", "", QByteArray(200, 'd'));
    QStringList paths;
    // The arrival order b, a, c differs from the id order.
    for (const char *id : {"b", "a", "c"})
        paths << awaitTask(f.stories->file(id, false));
    const QString d = awaitTask(f.stories->file("d", false));
    // 450 + 200 > 500: a, then b go (ascending id, not arrival); c stays.
    QVERIFY(!QFile::exists(paths[1]));
    QVERIFY(!QFile::exists(paths[0]));
    QVERIFY(QFile::exists(paths[2]));
    QVERIFY(QFile::exists(d));
    // c and d remain, with 150 + 200 = 350 bytes.
    QCOMPARE(f.stories->media().files().size(), std::size_t(2));
    QVERIFY(f.stories->media().cached("c", false));
    // Their descriptions stay.
    QVERIFY(f.stories->mediaInfo().contains("a"));

    // A file larger than the budget is stored anyway, after everything else went.
    f.serveMedium("e", "", QByteArray(600, 'e'));
    // 350 + 600 exceeds 500, so c and d are evicted down to 0, and e alone is stored.
    QVERIFY(QFile::exists(awaitTask(f.stories->file("e", false))));
    QCOMPARE(f.stories->media().files().size(), std::size_t(1));
}

void TestStoryClientStore::deletedFileIsFetchedAgain()
{
    StoryFixture f;
    f.serveMedium("ton", "audio/mpeg", "ID3");
    const QString path = awaitTask(f.stories->file("ton", false));
    // Removing the file outside the cache makes the next call download it again.
    QVERIFY(QFile::remove(path));
    // The second download returns the same path as the first.
    QCOMPARE(awaitTask(f.stories->file("ton", false)), path);
    QCOMPARE(f.requestCount("GET", mediaPath("ton")), 2);
}

void TestStoryClientStore::resetDuringDownloadLeavesNothing()
{
    StoryFixture f;
    // The 300 ms delay keeps the download open while the reset runs.
    f.serveMedium("gross", "image/png", QByteArray(4096, 'x'), std::chrono::milliseconds(300));
    auto download = f.stories->file("gross", false);
    QVERIFY(f.server.waitForRequests(1));
    f.store->resetSessionState();
    std::exception_ptr failure;
    try {
        awaitTask(std::move(download));
    } catch (...) {
        failure = std::current_exception();
    }
    // The pending download fails instead of returning a path.
    QVERIFY(failure);
    QVERIFY(f.stories->media().files().empty());
    QVERIFY(f.stories->mediaInfo().empty());
    // The reset removes the cache directory itself, not only its files.
    QVERIFY(!QFileInfo::exists(f.stories->media().directory()));
    // Files with this prefix in the system temporary folder are allowed only if they were last
    // modified more than five seconds ago, so none can come from this download.
    const QStringList leftovers = QDir::temp().entryList({QStringLiteral("brevaro-story-*")}, QDir::Files);
    for (const QString &name : leftovers)
        QVERIFY2(QFileInfo(QDir::temp().filePath(name)).lastModified().secsTo(QDateTime::currentDateTime()) > 5,
                 qPrintable(name));
}

void TestStoryClientStore::downloadsRunAtMostFourAtOnce()
{
    StoryFixture f;
    std::vector<QCoro::Task<QString>> downloads;
    for (int i = 0; i < 6; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        // Every medium is delayed by 400 ms, so the early requests are still open when later ones
        // would start.
        f.serveMedium(id, "image/png", "x", std::chrono::milliseconds(400));
        downloads.push_back(f.stories->file(id, false));
    }
    QVERIFY(f.server.waitForRequests(4));
    // Within the 400 ms delay, no fifth request reaches the server; the remaining downloads wait
    // for a free slot.
    QTest::qWait(150);
    QCOMPARE(f.server.requests().size(), std::size_t(4));
    for (auto &download : downloads)
        awaitTask(std::move(download));
    // All six complete once the earlier downloads finish.
    QCOMPARE(f.stories->media().files().size(), std::size_t(6));
}

BREVARO_TEST_GUILESS_MAIN(TestStoryClientStore)

// The cache folder is not cleared by the system: what an earlier run left (never answered from,
// counted against no budget) goes when this run stores its first file.
void TestStoryClientStore::earlierRunsFilesGoWithTheFirstNewOne()
{
    StoryFixture f;
    const QDir folder(f.stories->media().directory());
    // A stale file and a subfolder with content already stand in the cache folder before this run
    // downloads anything.
    QVERIFY(folder.mkpath(QStringLiteral("alt")));
    for (const QString &name : {QStringLiteral("alt.png"), QStringLiteral("alt/inner.media")}) {
        QFile old(folder.filePath(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    f.serveMedium("bild", "image/png", "PNG");
    f.serveMedium("ton", "audio/mpeg", "ID3");
    const QString picture = awaitTask(f.stories->file("bild", false));
    // After the first stored file, the folder holds only that file; the stale file and the
    // subfolder with its content are gone.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("bild.png")});
    // Only the first file of the run clears the folder.
    awaitTask(f.stories->file("ton", false));
    // The second stored file does not clear the folder again.
    QVERIFY(QFileInfo::exists(picture));
}

void TestStoryClientStore::foreignAndLinkedFoldersAreLeftAlone_data()
{
    QTest::addColumn<bool>("inTemporaryFolder"); // else at the cache's own place
    QTest::addColumn<bool>("link"); // else a folder of another user
    QTest::newRow("link in the temporary folder") << true << true;
    QTest::newRow("other user's folder in the temporary folder") << true << false;
    QTest::newRow("link at the cache's place") << false << true;
    QTest::newRow("other user's folder at the cache's place") << false << false;
}

// What another local user lays at the old fixed name in the shared temporary folder, or what
// stands at the cache's own place, is never emptied at sign-out; only the first turns nothing off.
void TestStoryClientStore::foreignAndLinkedFoldersAreLeftAlone()
{
    QFETCH(bool, inTemporaryFolder);
    QFETCH(bool, link);
    // Changing ownership to another user requires root.
    if (!link && ::getuid() != 0)
        QSKIP("a folder of another user needs root to be made");
    QTemporaryDir dir;
    // The environment is saved here, and the guard restores it on every exit, including failed
    // checks.
    const QByteArray temporary = qgetenv("TMPDIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", temporary);
        qputenv("XDG_CACHE_HOME", cache);
    });
    // TMPDIR and XDG_CACHE_HOME point inside dir, so both the default cache place and the
    // temporary folder lie under dir.
    qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));

    StoryFixture f;
    // A default-built cache reports its default place, which now lies under the redirected cache
    // home.
    f.stories->media().setDirectory(StoryMediaCache().directory());
    const QString planted = inTemporaryFolder ? dir.filePath(QStringLiteral("tmp/brevaro-story"))
                                              : f.stories->media().directory();
    // Checks that the planted path lies under dir.
    QVERIFY(planted.startsWith(dir.path()));
    QVERIFY(QDir().mkpath(QFileInfo(planted).absolutePath()));
    // With a link, the victim is a separate folder that the planted path points to; otherwise the
    // planted folder itself is the victim.
    const QString victim = link ? dir.filePath(QStringLiteral("victim")) : planted;
    QVERIFY(QDir().mkpath(victim));
    const QString kept = victim + QStringLiteral("/kept.txt");
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Either links the planted path to the victim, or hands the victim and its file to a different
    // uid and gid, which is why root is required above.
    if (link)
        QVERIFY(QFile::link(victim, planted));
    else
        QVERIFY(::chown(QFile::encodeName(victim).constData(), 65534, 65534) == 0
                && ::chown(QFile::encodeName(kept).constData(), 65534, 65534) == 0);

    f.serveMedium("bild", "image/png", "PNG");
    bool stored = false;
    // Storing either succeeds or throws the cache's unusable message, and the caught text must
    // match that message exactly.
    try {
        stored = QFileInfo::exists(awaitTask(f.stories->file("bild", false)));
    } catch (const std::exception &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Der Zwischenspeicher für Story-Medien ist nicht nutzbar."));
    }
    // Only something planted in the temporary folder leaves the cache usable; anything at the
    // cache's own place makes storing fail.
    QCOMPARE(stored, inTemporaryFolder);
    f.store->resetSessionState();
    // In every row, the reset leaves the kept file in place.
    QVERIFY(QFileInfo::exists(kept));
    // In the temporary-folder rows the reset removes the cache's own directory; at the cache's
    // place the planted folder or link stays.
    QCOMPARE(QFileInfo::exists(f.stories->media().directory()), !inTemporaryFolder);
}

} // namespace brevaro::test

#include "tst_storyclientstore.moc"
