/*
 * Builds the watch program's stores for tests in two arrangements. WatchFixture runs them over an
 * in-memory link pair, or over no link at all. WatchOverSocket runs them over a local socket, with
 * a phone end beside them. Each fixture keeps its settings file, story folder, spools and socket
 * inside its own temporary folder, so every fixture starts empty and leaves nothing behind. The
 * store's clock is a lambda that reads the fixture's now member, so a test moves time just by
 * changing now. The stores are handed raw pointers to the fixture's members, so the store members
 * are declared last, and makeStore and end reset them before the links they point to.
 */
#pragma once

#include "support/WatchLinkFixture.h"
#include "connection/WatchStore.h"
#include "model/Iso8601.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// The watch program's stores over one end of an in-memory connection, with a clock the test sets,
// settings and a story folder of their own, a scriptable audio session and a player the test drives.
namespace brevaro::test {

// A player whose position, length and running state are plain public fields that a test reads or
// sets. seek appends each requested position to seeks and jumps time there, so a test can check
// where playback was sent.
class FakeNarrationPlayer final : public NarrationPlayer
{
public:
    double time = 0;
    // Returned as the item duration. A test may set it to NaN to see how the store reads a length
    // that is not a number.
    double length = 60;
    bool running = false;
    QList<double> seeks;

    void play() override { running = true; }
    void pause() override { running = false; }
    void seek(double seconds) override
    {
        seeks << seconds;
        time = seconds;
    }
    double currentTime() const override { return time; }
    double itemDuration() const override { return length; }
};

struct WatchFixture
{
    // settings can use dir's path because dir is declared before settings and so is constructed
    // first. The clock starts at a fixed instant, 08:00 UTC. With withSession false, pair stays
    // null and the store is built with no link, which is the unsupported-connectivity case.
    explicit WatchFixture(bool withSession = true)
        : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        now = *parseIso8601(std::string_view("2025-02-01T08:00:00Z"));
        if (withSession)
            pair = std::make_unique<WatchLinkPair>();
        makeStore();
    }

    void makeStore()
    {
        // The old store is destroyed before the new one is built over the same settings and story
        // folder. The new store therefore finds only what the old one persisted, as after a
        // restart.
        store.reset();
        // The player factory stores a raw pointer to each player it makes in player before handing
        // ownership to the caller. The pointer is only valid while that player lives, and each new
        // player replaces it.
        WatchAdventureStore::Platform platform{pair ? pair->watch.get() : nullptr, &audio,
                                               [this](const QString &) {
                                                   auto made = std::make_unique<FakeNarrationPlayer>();
                                                   player = made.get();
                                                   return made;
                                               },
                                               &nowPlaying};
        // The same link end, or null, goes to both the platform and the store. The clock lambda
        // captures this, so every reading follows the current value of now.
        store = std::make_unique<WatchStore>(pair ? pair->watch.get() : nullptr, settings, platform,
                                             dir.filePath(QStringLiteral("StoryAdventures")),
                                             WallClock([this] { return now; }));
    }

    WatchAdventureStore &adventures() { return store->adventures(); }
    QString storyFolder() const { return dir.filePath(QStringLiteral("StoryAdventures")); }

    // Declared first so its path exists when settings is built. It is destroyed last, which
    // removes every file the fixture made.
    QTemporaryDir dir;
    QSettings settings;
    Timestamp now;
    std::unique_ptr<WatchLinkPair> pair;
    AudioSessionStandIn audio;
    NowPlayingCenter nowPlaying;
    // Null until the store first asks for a player.
    FakeNarrationPlayer *player = nullptr;
    std::unique_ptr<WatchStore> store;
};

// The watch program's stores over its end of the local socket with a spool folder, as the program
// runs them, and the phone's end beside them (its arrivals recorded).
struct WatchOverSocket
{
    // The phone end is built, given phoneSide to record its arrivals, and activated before the
    // watch side starts. Both ends use the same socket path but separate spool folders under dir.
    WatchOverSocket()
        : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , phone(WatchLinkSession::local(WatchLinkSession::End::phone, dir.filePath(QStringLiteral("phone")), socket()))
    {
        now = *parseIso8601(std::string_view("2025-02-01T08:00:00Z"));
        phone->setDelegate(&phoneSide);
        phone->activate();
        start();
    }
    // The watch side ends first. Then phoneSide is detached so the phone end keeps no pointer to
    // it during member destruction.
    ~WatchOverSocket()
    {
        end();
        phone->setDelegate(nullptr);
    }

    QString socket() const { return dir.filePath(QStringLiteral("link")); }
    QString phoneSpool() const { return dir.filePath(QStringLiteral("phone")); }
    QString storyFolder() const { return dir.filePath(QStringLiteral("StoryAdventures")); }

    // Opens a new watch session on the same socket and spool folder, builds the store on it and
    // activates it. Called again after end(), it acts as the program's next launch.
    void start()
    {
        session = WatchLinkSession::local(WatchLinkSession::End::watch, dir.filePath(QStringLiteral("watch")), socket());
        WatchAdventureStore::Platform platform{session.get(), &audio,
                                               [](const QString &) { return std::make_unique<FakeNarrationPlayer>(); },
                                               &nowPlaying};
        store = std::make_unique<WatchStore>(session.get(), settings, platform, storyFolder(),
                                             WallClock([this] { return now; }));
        store->activate();
    }
    // The program ends without its main thread running again.
    void end()
    {
        // The store goes before the session because it was built with a raw pointer to it.
        store.reset();
        session.reset();
    }

    QTemporaryDir dir;
    QSettings settings;
    Timestamp now;
    AudioSessionStandIn audio;
    NowPlayingCenter nowPlaying;
    RecordingDelegate phoneSide;
    std::unique_ptr<WatchLinkSession> phone;
    std::unique_ptr<WatchLinkSession> session;
    std::unique_ptr<WatchStore> store;
};

} // namespace brevaro::test
