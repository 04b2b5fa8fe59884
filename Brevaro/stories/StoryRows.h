#pragma once

#include "model/StoryRecords.h"

#include <QString>
#include <boost/describe.hpp>

#include <vector>

// The rows the story screens show: every text, state and point computed by the view-model.
namespace brevaro {

// A picture of a media id. `shown` is false for an empty id (the picture takes no room);
// `source` is the local file once it has arrived and holds a picture, else the placeholder shows.
// `aspect` is width over height: the picture's own, or 10 : 7 for the placeholder.
struct StoryImageRow
{
    QString id;
    bool shown = false;
    QString source;
    double aspect = 10.0 / 7.0;
    bool operator==(const StoryImageRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryImageRow, (), (id, shown, source, aspect))

// A narration or video of a node. `key` names this player among all of the screen's.
struct StoryMediaRow
{
    QString key;
    QString id;
    bool video = false;
    // "Erzählung abspielen", "Video abspielen" or "Wird geladen …".
    QString label;
    QString symbol;
    bool loading = false;
    QString error;
    // The player view stands in place of the button once the medium was loaded.
    bool showsPlayer = false;
    // This view holds the one playing player.
    bool active = false;
    // 240 for a video, 90 for a narration.
    int playerHeight = 90;
    bool operator==(const StoryMediaRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryMediaRow, (),
                      (key, id, video, label, symbol, loading, error, showsPlayer, active, playerHeight))

// What is known of one medium of a node once it was fetched.
struct StoryMediaNoteRow
{
    QString id;
    bool aiGenerated = false;
    QString attribution;
    QString transcript;
    bool operator==(const StoryMediaNoteRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryMediaNoteRow, (), (id, aiGenerated, attribution, transcript))

struct StoryEncounterRow
{
    QString nodeId;
    QString title;
    QString text;
    std::vector<StoryMediaNoteRow> notes;
    StoryImageRow image;
    // The narration, then the video, each when the node has one.
    std::vector<StoryMediaRow> players;
    bool operator==(const StoryEncounterRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryEncounterRow, (), (nodeId, title, text, notes, image, players))

// The journey drawn on its map picture, in fractions of the picture's size.
struct StoryMapRow
{
    StoryImageRow image;
    // The story's paths that draw something (two points or more).
    std::vector<std::vector<StoryPoint>> paths;
    std::vector<StoryPoint> trail;
    StoryPoint position;
    QString accessibleName;
    bool operator==(const StoryMapRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryMapRow, (), (image, paths, trail, position, accessibleName))

struct StoryChoiceRow
{
    QString edgeId;
    QString label;
    bool operator==(const StoryChoiceRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryChoiceRow, (), (edgeId, label))

// A team member with the distance contributed, or a person of a captain's menu (no distance).
struct StoryPersonRow
{
    QString userId;
    QString alias;
    QString distance;
    bool operator==(const StoryPersonRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryPersonRow, (), (userId, alias, distance))

struct StoryJourneyCardRow
{
    QString journeyId;
    QString kindLabel;
    QString title;
    QString mission;
    // False: the invitation controls instead of the journey.
    bool member = false;
    StoryMapRow map;
    QString distanceLine;
    // Empty while nothing is to be made up.
    QString shortfallLine;
    // The current node, when there is one (at most one entry).
    std::vector<StoryEncounterRow> encounter;
    bool completed = false;
    // Buttons for the captain; otherwise `choiceHint` when choices are open.
    std::vector<StoryChoiceRow> choices;
    QString choiceHint;
    std::vector<StoryEncounterRow> diary;
    bool team = false;
    std::vector<StoryPersonRow> members;
    bool showsTeamTools = false;
    std::vector<StoryPersonRow> friends;
    std::vector<StoryPersonRow> transferTargets;
    // Empty when the journey is no longer active.
    QString leaveLabel;
    bool operator==(const StoryJourneyCardRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryJourneyCardRow, (),
                      (journeyId, kindLabel, title, mission, member, map, distanceLine, shortfallLine, encounter, completed,
                       choices, choiceHint, diary, team, members, showsTeamTools, friends, transferTargets,
                       leaveLabel))

// A story of the catalog with its start buttons.
struct StoryCardRow
{
    QString storyId;
    StoryImageRow map;
    QString title;
    QString mission;
    QString sports;
    QString teamMode;
    bool soloEnabled = false;
    bool teamEnabled = false;
    bool operator==(const StoryCardRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryCardRow, (), (storyId, map, title, mission, sports, teamMode, soloEnabled, teamEnabled))

// An earned reward; the certificate buttons only for the kind "certificate".
struct StoryRewardItem
{
    QString rewardId;
    QString title;
    StoryImageRow image;
    QString detail;
    bool certificate = false;
    // "Urkunde teilen" in place of "Urkunde laden".
    bool certificateLoaded = false;
    QString error;
    bool operator==(const StoryRewardItem &) const = default;
};
BOOST_DESCRIBE_STRUCT(StoryRewardItem, (), (rewardId, title, image, detail, certificate, certificateLoaded, error))

} // namespace brevaro
