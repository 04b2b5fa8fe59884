#pragma once

#include "api/APIClient.h"
#include "model/StoryRecords.h"
#include "model/WallClock.h"
#include "watchlink/WatchLinkFeature.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace brevaro {

class PhoneWatchSync;

// What the story side of the watch exchange needs of the story client store (StoryWatchLink
// answers it from the store). All on the main thread.
class StoryWatchSource
{
public:
    // Where a journey stands on its map.
    struct Geometry
    {
        std::optional<StoryNode> encounter;
        StoryPoint position;
        std::vector<StoryPoint> trail;
    };

    virtual ~StoryWatchSource() = default;
    // The configured account (empty when none) and client (none when not configured).
    virtual QString watchAccountID() const = 0;
    virtual std::optional<APIClient> watchClient() const = 0;
    // Renewed by every reset: an answer that arrives after a change is not used.
    virtual QUuid watchGeneration() const = 0;
    virtual std::vector<StoryJourney> watchJourneys() const = 0;
    virtual Geometry watchGeometry(const StoryJourney &journey) const = 0;
    // A full story refresh that starts after a running one has ended, so what it reads is newer
    // than the action that asked for it; its failure shows in the store's own error.
    virtual QCoro::Task<void> refreshForWatch() = 0;
    // Returns once the configured account's journeys have been read (a refresh of its own where
    // none has read them yet), or that reading failed.
    virtual QCoro::Task<void> journeysForWatch() = 0;
    // The media file from the cache or downloaded; throws on failure.
    virtual QCoro::Task<QString> watchMediaFile(QString mediaID) = 0;
};

// The story side of the watch exchange: builds the envelope of up to two active journeys for the
// watch link and carries out the watch's story actions, answering each exactly once.
class StoryWatchExchange final : public WatchStoryActions
{
public:
    static constexpr std::size_t maxJourneys = 2;
    static constexpr qsizetype missionCharacters = 800;
    static constexpr qsizetype encounterTextCharacters = 1800;
    static constexpr std::size_t maxTrailPoints = 100;
    static constexpr std::size_t maxChoices = 8;

    StoryWatchExchange(StoryWatchSource &source, PhoneWatchSync &link, WallClock clock = {});

    // At the end of every story refresh that published journeys (and when the feature is off).
    void updateWatchEnvelope();
    StoryWatchEntry watchEntry(const StoryJourney &journey) const;
    StoryWatchEnvelope buildEnvelope() const;

    QCoro::Task<WatchDictionary> handleWatchAction(StoryWatchAction action) override;

    // The first `count` user-perceived characters of `text`.
    static QString firstCharacters(const QString &text, qsizetype count);

private:
    StoryWatchSource &m_source;
    PhoneWatchSync &m_link;
    WallClock m_clock;
};

} // namespace brevaro
