#pragma once

#include "model/Timestamp.h"
#include "model/codec/RecordRules.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// The user's colour scheme and the two notifications that can be switched off.
struct UserPreferences
{
    QString theme;
    bool notifyFriendTraining = false;
    bool notifyLeaderboardLeaderChanged = false;

    friend bool operator==(const UserPreferences &, const UserPreferences &) = default;
};
BOOST_DESCRIBE_STRUCT(UserPreferences, (),
                      (theme, notifyFriendTraining, notifyLeaderboardLeaderChanged))

// A confirmed friendship or an open request in either direction.
struct Friend
{
    QString id;
    QString alias;
    QString direction;
    QString status;
    bool isRequester = false;

    // Exact comparisons: any other status is an open request, any other direction one the
    // user sent.
    bool isConfirmed() const { return status == QLatin1String("accepted"); }
    bool isIncoming() const { return direction == QLatin1String("incoming"); }

    friend bool operator==(const Friend &, const Friend &) = default;
};
BOOST_DESCRIBE_STRUCT(Friend, (), (id, alias, direction, status, isRequester))

// A challenge for everyone ("global") or among friends ("friend").
struct Challenge
{
    QString id;
    QString title;
    QString description;
    QString metric;
    double target = 0;
    QString unit;
    Timestamp startsAt{};
    Timestamp endsAt{};
    bool enabled = false;
    bool joined = false;
    double progress = 0;
    double progressRate = 0;
    QString kind;
    QString createdBy;
    QString creatorAlias;
    QString inviteStatus;
    bool aiGenerated = false;

    friend bool operator==(const Challenge &, const Challenge &) = default;
};
BOOST_DESCRIBE_STRUCT(Challenge, (),
                      (id, title, description, metric, target, unit, startsAt, endsAt, enabled,
                       joined, progress, progressRate, kind, createdBy, creatorAlias, inviteStatus,
                       aiGenerated))

// Body that challenges confirmed friends; only ever written.
struct FriendChallengeRequest
{
    QString title;
    QString description;
    QString metric;
    double target = 0;
    QString unit;
    Timestamp startsAt{};
    Timestamp endsAt{};
    std::vector<QString> friendIDs;
};
BOOST_DESCRIBE_STRUCT(FriendChallengeRequest, (),
                      (title, description, metric, target, unit, startsAt, endsAt, friendIDs))

// A collected badge or an open badge goal.
struct Badge
{
    QString key;
    QString title;
    QString detail;
    QString symbol;
    bool unlocked = false;
    std::optional<Timestamp> unlockedAt;
    std::optional<QString> metric;
    std::optional<double> target;
    std::optional<double> progress;
    std::optional<bool> aiGenerated;
    std::optional<Timestamp> startsAt;
    std::optional<Timestamp> endsAt;
    std::optional<QString> cadence;
    std::optional<QString> periodKey;

    friend bool operator==(const Badge &, const Badge &) = default;
};
BOOST_DESCRIBE_STRUCT(Badge, (),
                      (key, title, detail, symbol, unlocked, unlockedAt, metric, target, progress,
                       aiGenerated, startsAt, endsAt, cadence, periodKey))

// One row of the final ranking of a finished challenge.
struct ChallengeRankingEntry
{
    qint64 rank = 0;
    QString alias;
    double progress = 0;
    bool winner = false;
    bool isCurrentUser = false;

    // Rank and alias name a row; the server sends no id for it.
    QString identity() const { return QString::number(rank) + u'-' + alias; }

    friend bool operator==(const ChallengeRankingEntry &, const ChallengeRankingEntry &) = default;
};
BOOST_DESCRIBE_STRUCT(ChallengeRankingEntry, (), (rank, alias, progress, winner, isCurrentUser))

// A finished challenge's result or a collected badge in the user's collection.
struct Achievement
{
    QString id;
    QString kind;
    QString referenceKey;
    QString title;
    QString detail;
    QString symbol;
    std::optional<QString> metric;
    std::optional<double> progress;
    std::optional<double> target;
    std::optional<QString> unit;
    std::optional<qint64> rank;
    std::optional<qint64> participantCount;
    bool winner = false;
    std::optional<QString> winnerLabel;
    std::optional<QString> cadence;
    Timestamp earnedAt{};
    std::optional<std::vector<ChallengeRankingEntry>> ranking;

    friend bool operator==(const Achievement &, const Achievement &) = default;
};
BOOST_DESCRIBE_STRUCT(Achievement, (),
                      (id, kind, referenceKey, title, detail, symbol, metric, progress, target,
                       unit, rank, participantCount, winner, winnerLabel, cadence, earnedAt,
                       ranking))

// Everything the community screen shows. A missing or null list reads as empty.
struct CommunityOverview
{
    UserPreferences preferences;
    std::vector<Friend> friends;
    std::vector<Challenge> challenges;
    std::vector<Badge> badges;
    std::vector<Achievement> achievements;
};
BOOST_DESCRIBE_STRUCT(CommunityOverview, (),
                      (preferences, friends, challenges, badges, achievements))

} // namespace brevaro

namespace brevaro::json {

// The server expects these three keys spelled exactly so; converting the field name alone
// would send friend_i_ds.
template <>
struct RecordRules<FriendChallengeRequest>
{
    static constexpr std::array declaredKeys{
        DeclaredKey{"startsAt", "starts_at"},
        DeclaredKey{"endsAt", "ends_at"},
        DeclaredKey{"friendIDs", "friend_ids"},
    };
};

template <>
struct RecordRules<CommunityOverview>
{
    static constexpr std::array defaultedFields{
        std::string_view{"friends"},
        std::string_view{"challenges"},
        std::string_view{"badges"},
        std::string_view{"achievements"},
    };
};

} // namespace brevaro::json
