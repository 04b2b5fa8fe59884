/*
 * Plain records of the story feature, read and written by the JSON codec through their
 * BOOST_DESCRIBE_STRUCT lists, whose order is also the order in which the encoder writes keys. A
 * StoryCatalog holds StoryDefinitions, each a set of StoryNodes and of StoryEdges whose from and
 * to name node ids, with StoryRewards placed on nodes. A StoryJourney carries its own copy of its
 * story together with its position, members and earned rewards, while the request records go the
 * other way. The records that default operator== compare every field exactly, doubles and nested
 * lists included.
 */
#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

// A map position as fractions of the map picture's width and height; (0.5, 0.5) is the centre.
struct StoryPoint
{
    double x = 0;
    double y = 0;

    // Compares both doubles exactly, so a point that differs only by rounding is unequal.
    friend bool operator==(const StoryPoint &, const StoryPoint &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryPoint, (), (x, y))

// The narrative of a node; the ids are media ids fetched through the media cache.
struct StoryContent
{
    QString text;
    QString imageId;
    QString audioId;
    QString videoId;

    friend bool operator==(const StoryContent &, const StoryContent &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryContent, (), (text, imageId, audioId, videoId))

struct StoryNode
{
    QString id;
    QString title;
    StoryPoint position;
    StoryContent content;
    // A non-optional field: if the JSON lacks the key, decoding throws keyNotFound unless the
    // record's rules mark it defaulted, in which case a missing or null key leaves this
    // initialiser.
    bool ending = false;

    friend bool operator==(const StoryNode &, const StoryNode &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryNode, (), (id, title, position, content, ending))

// A path between two nodes and the choice offered for it.
struct StoryEdge
{
    QString id;
    QString from;
    QString to;
    QString label;
    double meters = 0;
    // A missing or null key decodes as nullopt; an engaged empty vector is a different value both
    // for operator== and for the encoder, which writes [] for it.
    std::optional<std::vector<StoryPoint>> points;

    friend bool operator==(const StoryEdge &, const StoryEdge &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryEdge, (), (id, from, to, label, meters, points))

struct StoryReward
{
    QString id;
    QString nodeId;
    QString kind;
    QString title;
    QString detail;
    QString imageId;

    friend bool operator==(const StoryReward &, const StoryReward &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryReward, (), (id, nodeId, kind, title, detail, imageId))

// One story map. The sport factor keys are sport identifiers and travel unconverted.
struct StoryDefinition
{
    QString id;
    QString title;
    QString mission;
    QString mapId;
    QString startNode;
    QString teamMode;
    // Sorted by key, so factors are written in key order whatever order they arrived in; a key
    // repeated in the JSON is decoded again into the same entry.
    std::map<QString, double> sportFactors;
    std::vector<StoryNode> nodes;
    std::vector<StoryEdge> edges;
    // Unlike nodes and edges, this list may be absent from the JSON.
    std::optional<std::vector<StoryReward>> rewards;
    QString status;
    qint64 revision = 0;

    friend bool operator==(const StoryDefinition &, const StoryDefinition &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryDefinition, (),
                      (id, title, mission, mapId, startNode, teamMode, sportFactors, nodes, edges,
                       rewards, status, revision))

struct StoryCatalog
{
    bool enabled = false;
    std::vector<StoryDefinition> stories;

    friend bool operator==(const StoryCatalog &, const StoryCatalog &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryCatalog, (), (enabled, stories))

struct StoryMember
{
    QString userId;
    QString alias;
    QString status;
    // Value-initialised to the epoch of the system clock until a decoded or assigned time replaces
    // it.
    Timestamp joinedAt{};
    double baseline = 0;
    double contribution = 0;

    friend bool operator==(const StoryMember &, const StoryMember &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryMember, (), (userId, alias, status, joinedAt, baseline, contribution))

struct StoryDecision
{
    QString nodeId;
    QString edgeId;
    QString requestId;

    friend bool operator==(const StoryDecision &, const StoryDecision &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryDecision, (), (nodeId, edgeId, requestId))

struct StoryEarnedReward
{
    QString id;
    QString journeyId;
    // The whole reward record, nested as an object rather than referenced by its id.
    StoryReward reward;
    Timestamp earnedAt{};
    QString participant;
    QString storyTitle;
    bool team = false;
    double contribution = 0;

    friend bool operator==(const StoryEarnedReward &, const StoryEarnedReward &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryEarnedReward, (),
                      (id, journeyId, reward, earnedAt, participant, storyTitle, team,
                       contribution))

// One run of a story by one user or a team; the server moves it along the graph.
struct StoryJourney
{
    QString id;
    QString storyId;
    QString kind;
    QString captainId;
    QString status;
    qint64 revision = 0;
    Timestamp startedAt{};
    std::optional<Timestamp> completedAt;
    double creditedMeters = 0;
    double travelledMeters = 0;
    double bankedMeters = 0;
    double shortfallMeters = 0;
    QString currentNode;
    QString currentEdge;
    double edgeMeters = 0;
    std::optional<std::vector<QString>> visited;
    std::optional<std::vector<StoryDecision>> decisions;
    std::optional<std::vector<StoryMember>> members;
    // Held by value and required, so every journey carries a full StoryDefinition of its own, and
    // operator== compares it field by field.
    StoryDefinition story;
    std::optional<std::vector<StoryEdge>> choices;
    std::optional<std::vector<StoryEarnedReward>> rewards;

    friend bool operator==(const StoryJourney &, const StoryJourney &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryJourney, (),
                      (id, storyId, kind, captainId, status, revision, startedAt, completedAt,
                       creditedMeters, travelledMeters, bankedMeters, shortfallMeters, currentNode,
                       currentEdge, edgeMeters, visited, decisions, members, story, choices,
                       rewards))

struct StoryMediaInfo
{
    // Like StoryStartRequest and StoryTeamRequest, declares no operator==, so these records cannot
    // be compared with ==.
    QString id;
    QString name;
    QString mime;
    QString attribution;
    QString transcript;
    bool aiGenerated = false;
};
BOOST_DESCRIBE_STRUCT(StoryMediaInfo, (), (id, name, mime, attribution, transcript, aiGenerated))

// sharingAccepted is true exactly for a team journey.
struct StoryStartRequest
{
    QString storyId;
    QString kind;
    bool sharingAccepted = false;
};
BOOST_DESCRIBE_STRUCT(StoryStartRequest, (), (storyId, kind, sharingAccepted))

// A choice at a fork, quoting the journey's revision at the moment of choosing.
struct StoryChoiceRequest
{
    QString nodeId;
    QString edgeId;
    QString requestId;
    // Defaults to 0, so a request built without copying the journey's revision quotes 0.
    qint64 revision = 0;

    friend bool operator==(const StoryChoiceRequest &, const StoryChoiceRequest &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryChoiceRequest, (), (nodeId, edgeId, requestId, revision))

// sharingAccepted is true exactly for the action "accept".
struct StoryTeamRequest
{
    QString action;
    QString userId;
    bool sharingAccepted = false;
};
BOOST_DESCRIBE_STRUCT(StoryTeamRequest, (), (action, userId, sharingAccepted))

} // namespace brevaro
