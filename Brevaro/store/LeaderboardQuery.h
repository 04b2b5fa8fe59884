#pragma once

#include <QString>

#include <optional>

namespace brevaro {

// The leaderboard the fitness overview is asked for: a period ("week", "month", "year",
// "lifetime") and a group, none for everyone. The fitness feature holds the user's choice; the
// store asks it for every load of the overview.
struct LeaderboardQuery
{
    QString period = QStringLiteral("month");
    std::optional<QString> groupID;

    bool operator==(const LeaderboardQuery &) const = default;
};

} // namespace brevaro
