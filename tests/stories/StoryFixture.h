/*
 * Builds the fake server answers and the store wiring that the story tests share. The path helpers
 * name the routes the story store requests. The builders make a two-node story, a journey on it
 * and a media description. StoryFixture extends StoreFixture: its constructor signs in, moves the
 * media cache into the test's folder and attaches a story store to the main store. serveStories
 * and serveMedium then register canned answers for those routes, so tests drive fixture.stories
 * and inspect the requests the fake server recorded.
 */
#pragma once

#include "model/codec/Codec.h"
#include "stories/StoryClientStore.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace brevaro::test {

inline const QString catalogPath = QStringLiteral("api/v1/story-adventures");
inline const QString journeysPath = QStringLiteral("api/v1/story-adventures/journeys");
inline const QString rewardsPath = QStringLiteral("api/v1/story-adventures/rewards");

inline QString mediaPath(const QString &id)
{
    return QStringLiteral("api/v1/story-adventures/media/") + id;
}

inline QString infoPath(const QString &id)
{
    return mediaPath(id) + QStringLiteral("/info");
}

inline QString certificatePath(const QString &id)
{
    return QStringLiteral("api/v1/story-adventures/rewards/") + id + QStringLiteral("/certificate");
}

// Two nodes, a and b, joined by one edge "ab" of 1200 m. The map id is built from the story id, so
// the default story gives "kueste-karte", the first id that watchMediaIDs reports.
inline StoryDefinition smallStory(const QString &id = QStringLiteral("kueste"))
{
    StoryDefinition story;
    story.id = id;
    story.title = QStringLiteral("Die Küste");
    story.mapId = id + QStringLiteral("-karte");
    story.startNode = QStringLiteral("a");
    StoryNode a;
    a.id = QStringLiteral("a");
    a.title = QStringLiteral("Hafen");
    a.position = {0.1, 0.2};
    // Copied from a, so b keeps a's title and only its id and position change.
    StoryNode b = a;
    b.id = QStringLiteral("b");
    b.position = {0.5, 0.2};
    story.nodes = {a, b};
    StoryEdge ab;
    ab.id = QStringLiteral("ab");
    ab.from = QStringLiteral("a");
    ab.to = QStringLiteral("b");
    ab.label = QStringLiteral("Nordpfad");
    ab.meters = 1200;
    story.edges = {ab};
    return story;
}

// Built on the default smallStory whatever id is given. Revision 5 and current node a are the
// values the choice test expects in its request body. The member is set apart from the captain, so
// tests can vary either one.
inline StoryJourney smallJourney(const QString &id, const QString &captain, const QString &member = QStringLiteral("user-1"))
{
    StoryJourney journey;
    journey.id = id;
    journey.story = smallStory();
    journey.storyId = journey.story.id;
    journey.kind = QStringLiteral("solo");
    journey.captainId = captain;
    journey.status = QStringLiteral("active");
    journey.revision = 5;
    journey.currentNode = QStringLiteral("a");
    journey.choices = journey.story.edges;
    StoryMember entry;
    entry.userId = member;
    entry.alias = QStringLiteral("Erika");
    entry.status = QStringLiteral("active");
    journey.members = std::vector<StoryMember>{entry};
    return journey;
}

inline StoryMediaInfo mediaInfo(const QString &id, const QString &mime)
{
    StoryMediaInfo info;
    info.id = id;
    info.name = id;
    info.mime = mime;
    return info;
}

// The JSON object of a request body.
// A story store configured for the fixture's signed-in user, its cache in a folder of the test.
class StoryFixture : public StoreFixture
{
public:
    // The story store is attached before configureAdventures runs, so that call has a story store
    // to configure.
    StoryFixture()
    {
        signIn();
        // Each test's media cache lies inside the fixture's folder;
        // foreignAndLinkedFoldersAreLeftAlone moves it back to its default place.
        stories->media().setDirectory(dir.filePath(QStringLiteral("brevaro-story")));
        // Wired as the app object wires it.
        store->attachStories(stories.get());
        // Through this connection, resetSessionState on the store also resets the story store; the
        // reset tests depend on it.
        QObject::connect(store.get(), &TorvaneStore::sessionEnded, stories.get(), &StoryClientStore::reset);
        store->configureAdventures();
    }
    // The stories member is destroyed right after this body and before the StoreFixture base with
    // its store, so the store drops its pointer first.
    ~StoryFixture() { store->attachStories(nullptr); }

    void serveStories(const std::vector<StoryJourney> &journeys, const std::vector<StoryEarnedReward> &rewards = {},
                      bool enabled = true)
    {
        // The catalog always offers smallStory; passing enabled as false serves a switched-off
        // catalog.
        server.on("GET", catalogPath, jsonAnswer(StoryCatalog{enabled, {smallStory()}}));
        server.on("GET", journeysPath, jsonAnswer(journeys));
        server.on("GET", rewardsPath, jsonAnswer(rewards));
    }

    // A medium: its information and its bytes.
    void serveMedium(const QString &id, const QString &mime, const QByteArray &bytes,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0))
    {
        // Both answers share one delay, which keeps a download open long enough for a test to
        // start a second request or a reset.
        server.on("GET", infoPath(id), jsonAnswer(mediaInfo(id, mime)).after(delay));
        server.on("GET", mediaPath(id), FakeAnswer::text(200, bytes).after(delay));
    }

    std::unique_ptr<StoryClientStore> stories = std::make_unique<StoryClientStore>();
};

} // namespace brevaro::test
