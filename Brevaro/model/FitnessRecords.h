/*
 * Plain value records for the fitness tab. A FitnessOverview holds the user's own FitnessSnapshot,
 * the score leaderboard as a list of snapshots, and further FitnessLeaderboard lists made of
 * LeaderboardEntry rows. Each struct is registered with Boost.Describe so that generic code can
 * walk its members by name, and a field left out of its macro list stays out of that walk. The
 * defaulted operator== compares every member in declaration order, nested vectors and optionals
 * included.
 */
#pragma once

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// One component of the fitness score (score on a scale of 0 to 100).
struct FitnessComponent
{
    QString key;
    QString label;
    double score = 0;
    double weight = 0;
    bool available = false;

    friend bool operator==(const FitnessComponent &, const FitnessComponent &) = default;
};
BOOST_DESCRIBE_STRUCT(FitnessComponent, (), (key, label, score, weight, available))

// The fitness-score row of one person: the user's own or a leaderboard row.
struct FitnessSnapshot
{
    qint64 rank = 0;
    QString alias;
    bool isCurrentUser = false;
    qint64 fitnessScore = 0;
    // Optional fields keep "not sent" apart from a real zero; nullopt and 0 compare unequal.
    std::optional<qint64> fitnessAge;
    std::optional<double> vo2max;
    QString vo2maxSource;
    bool vo2maxEstimated = false;
    std::optional<QString> vo2maxBand;
    qint64 dataCoverage = 0;
    bool dataProvisional = false;
    std::optional<QString> dataStatus;
    qint64 workoutCount30Days = 0;
    std::optional<double> weightLoss90DaysKg;
    std::optional<double> weightLoss90DaysPercent;
    // A missing component list (nullopt) and an empty one are different values, and operator==
    // treats them as unequal.
    std::optional<std::vector<FitnessComponent>> components;

    // Rank and alias name a row; the server sends no id for it.
    QString identity() const { return QString::number(rank) + u':' + alias; }

    friend bool operator==(const FitnessSnapshot &, const FitnessSnapshot &) = default;
};
BOOST_DESCRIBE_STRUCT(FitnessSnapshot, (),
                      (rank, alias, isCurrentUser, fitnessScore, fitnessAge, vo2max, vo2maxSource,
                       vo2maxEstimated, vo2maxBand, dataCoverage, dataProvisional, dataStatus,
                       workoutCount30Days, weightLoss90DaysKg, weightLoss90DaysPercent,
                       components))

// One row of a further leaderboard.
struct LeaderboardEntry
{
    qint64 rank = 0;
    QString alias;
    bool isCurrentUser = false;
    double value = 0;
    QString unit;
    std::optional<QString> secondary;

    // The same scheme as FitnessSnapshot: rank 3 and alias "runner" give "3:runner", so two rows
    // with equal rank and alias share an identity.
    QString identity() const { return QString::number(rank) + u':' + alias; }

    friend bool operator==(const LeaderboardEntry &, const LeaderboardEntry &) = default;
};
BOOST_DESCRIBE_STRUCT(LeaderboardEntry, (), (rank, alias, isCurrentUser, value, unit, secondary))

struct FitnessLeaderboard
{
    QString key;
    QString title;
    qint64 periodDays = 0;
    std::vector<LeaderboardEntry> entries;

    friend bool operator==(const FitnessLeaderboard &, const FitnessLeaderboard &) = default;
};
BOOST_DESCRIBE_STRUCT(FitnessLeaderboard, (), (key, title, periodDays, entries))

// The fitness tab: the user's score, the score leaderboard and the further leaderboards.
struct FitnessOverview
{
    FitnessSnapshot mine;
    // These rows use the same type as mine; the user's own row, if listed, is the one with
    // isCurrentUser set.
    std::vector<FitnessSnapshot> fitnessLeaderboard;
    std::vector<FitnessLeaderboard> additionalLeaderboards;
    bool leaderboardParticipates = false;
    QString formulaVersion;
    QString explanation;
    QString disclaimer;
    QString scope;
    std::optional<QString> groupId;
    std::optional<QString> groupName;

    friend bool operator==(const FitnessOverview &, const FitnessOverview &) = default;
};
// The member list must name every field, nested records included, for them to take part in
// described-member processing.
BOOST_DESCRIBE_STRUCT(FitnessOverview, (),
                      (mine, fitnessLeaderboard, additionalLeaderboards, leaderboardParticipates,
                       formulaVersion, explanation, disclaimer, scope, groupId, groupName))

} // namespace brevaro
