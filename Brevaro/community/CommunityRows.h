#pragma once

#include <QColor>
#include <QString>
#include <boost/describe.hpp>

// The rows the community, group and fitness screens show, one declared type each.
namespace brevaro {

// A choice of a picker: what it reads and the value it stands for.
struct PickerOption
{
    QString label;
    QString value;
    bool operator==(const PickerOption &) const = default;
};
BOOST_DESCRIBE_STRUCT(PickerOption, (), (label, value))

struct FriendRow
{
    QString friendId;
    QString alias;
    // "Freund", "Eingehend" or "Gesendet".
    QString tag;
    bool canAccept = false;
    // "Entfernen" or "Löschen".
    QString removeTitle;
    bool operator==(const FriendRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(FriendRow, (), (friendId, alias, tag, canAccept, removeTitle))

// A confirmed friend's switch in the challenge form.
struct FriendToggleRow
{
    QString friendId;
    QString alias;
    bool selected = false;
    bool operator==(const FriendToggleRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(FriendToggleRow, (), (friendId, alias, selected))

struct ChallengeRow
{
    QString challengeId;
    QString title;
    // "Erstellt" instead of a button for the user's own friend challenge.
    bool createdByUser = false;
    // Shown instead of the button when not empty ("Erstellt", "Beendet").
    QString stateText;
    QString buttonTitle;
    QString creatorLine;
    QString description;
    double progress = 0;
    QString progressLine;
    QString endLine;
    bool operator==(const ChallengeRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(ChallengeRow, (),
                      (challengeId, title, createdByUser, stateText, buttonTitle, creatorLine, description, progress, progressLine, endLine))

// What an emblem is drawn from; the symbol only ever goes through the symbol table.
struct ChallengeAchievementRow
{
    QString achievementId;
    QString metric;
    QString symbol;
    QString title;
    QString resultLine;
    bool winner = false;
    QString winnerLine;
    bool hasRanking = false;
    QString earnedLine;
    bool operator==(const ChallengeAchievementRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(ChallengeAchievementRow, (),
                      (achievementId, metric, symbol, title, resultLine, winner, winnerLine, hasRanking, earnedLine))

struct RankingRow
{
    QString entryId;
    QString place;
    QString alias;
    bool isCurrentUser = false;
    QString value;
    bool operator==(const RankingRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(RankingRow, (), (entryId, place, alias, isCurrentUser, value))

struct BadgeTileRow
{
    QString achievementId;
    QString metric;
    QString cadence;
    QString symbol;
    QString title;
    QString cadenceLabel;
    QString detail;
    bool operator==(const BadgeTileRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(BadgeTileRow, (), (achievementId, metric, cadence, symbol, title, cadenceLabel, detail))

struct BadgeGoalRow
{
    QString key;
    QString metric;
    QString cadence;
    QString symbol;
    QString title;
    QString cadenceLabel;
    QString detail;
    double fraction = 0;
    QString progressLine;
    bool operator==(const BadgeGoalRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(BadgeGoalRow, (),
                      (key, metric, cadence, symbol, title, cadenceLabel, detail, fraction, progressLine))

struct GroupRow
{
    QString groupId;
    QString name;
    QString detail;
    bool operator==(const GroupRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(GroupRow, (), (groupId, name, detail))

struct MemberRow
{
    QString memberId;
    // With " (Du)" for the signed-in user.
    QString name;
    bool owner = false;
    QString note;
    bool operator==(const MemberRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(MemberRow, (), (memberId, name, owner, note))

struct ComponentRow
{
    QString key;
    QString label;
    // The rounded score, or "fehlt".
    QString scoreText;
    double barValue = 0;
    bool available = false;
    QString weightText;
    bool last = false;
    bool operator==(const ComponentRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(ComponentRow, (), (key, label, scoreText, barValue, available, weightText, last))

struct FitnessRankRow
{
    QString rowId;
    QString rank;
    QString alias;
    QString detail;
    QString score;
    bool last = false;
    bool operator==(const FitnessRankRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(FitnessRankRow, (), (rowId, rank, alias, detail, score, last))

struct LeaderboardCardRow
{
    QString key;
    QString heading;
    QString windowLabel;
    bool empty = false;
    bool operator==(const LeaderboardCardRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(LeaderboardCardRow, (), (key, heading, windowLabel, empty))

struct LeaderboardEntryRow
{
    QString rowId;
    QString rank;
    QString alias;
    QString secondary;
    QString value;
    bool last = false;
    bool operator==(const LeaderboardEntryRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(LeaderboardEntryRow, (), (rowId, rank, alias, secondary, value, last))

} // namespace brevaro
