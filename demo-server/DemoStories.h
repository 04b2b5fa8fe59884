#pragma once

#include "demo-server/DemoState.h"

#include "model/StoryRecords.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace brevaro::demo {

// One medium of the demo stories, made when first asked for.
struct DemoStoryMedium
{
    StoryMediaInfo info;
    QByteArray bytes;
};

// The story adventures of the demo account: three stories of 42 nodes each, a solo journey led
// by the user standing at a fork, a team journey led by another member, and two earned rewards.
// Journeys move on by the distance they hold in reserve when a route is chosen.
class DemoStories
{
public:
    // Works on `state`, which it seeds from `now` when it is absent. The user appears under `alias`
    // (the fitness pseudonym) in journeys and rewards.
    DemoStories(std::optional<StoryState> &state, QString userID, QString alias, Timestamp now);

    const std::vector<StoryDefinition> &stories() const { return m_stories; }
    // Each with its story.
    std::vector<StoryJourney> journeys() const;
    const std::vector<StoryEarnedReward> &rewards() const { return m_state->rewards; }

    // Each throws HttpFailure with the server's answer for a request it refuses, and answers the
    // journey with its story.
    StoryJourney start(const StoryStartRequest &request, Timestamp now);
    StoryJourney choose(const QString &journeyID, const StoryChoiceRequest &choice);
    void team(const QString &journeyID, const StoryTeamRequest &request, Timestamp now);

    // Null for an unknown id.
    const DemoStoryMedium *medium(const QString &id);
    std::optional<QByteArray> certificate(const QString &earnedRewardID) const;

private:
    StoryState seeded(Timestamp now) const;
    StoryJourney &journey(const QString &id);
    const StoryDefinition &storyOf(const StoryJourney &journey) const;
    StoryJourney withStory(StoryJourney journey) const;
    void moveOn(StoryJourney &journey) const;

    QString m_userID;
    QString m_alias;
    std::vector<StoryDefinition> m_stories;
    StoryState *m_state = nullptr;
    std::map<QString, DemoStoryMedium> m_media;
};

} // namespace brevaro::demo
