#pragma once

#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"
#include "model/Timestamp.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The demo account's community: friends, challenges, badges and achievements, groups with their
// members and invitation codes, and the fitness score with its leaderboards. Seeded once from the
// server's clock; the write routes change it for as long as the server runs.
namespace brevaro::demo {

struct DemoGroup
{
    HealthGroup group;
    std::vector<HealthGroupMember> members;
    // The user is a member (the joinable demo group starts without the user).
    bool joined = true;
    // Member id -> leaderboard pseudonym, the name a group's boards show for a member who keeps
    // the own name out of them.
    std::map<QString, QString> pseudonyms;
};

class DemoCommunity
{
public:
    // The user by display name (groups) and by pseudonym (everywhere else).
    DemoCommunity(Timestamp now, QString userID, QString displayName, QString alias);

    // ---- community ----------------------------------------------------------------------------
    CommunityOverview overview() const;
    // A sent request to `alias`; false when the alias is empty.
    bool inviteFriend(const QString &alias);
    bool acceptFriend(const QString &id);
    bool removeFriend(const QString &id);
    bool setChallengeJoined(const QString &id, bool joined);
    Challenge createFriendChallenge(const FriendChallengeRequest &request);
    // A challenge for everyone of the instance, as the administration creates it: listed with the others.
    Challenge createGlobalChallenge(Challenge challenge, const QString &creatorID, const QString &creatorName);

    // ---- groups -------------------------------------------------------------------------------
    GroupsEnvelope groups() const;
    // `origin` (scheme and host of the request) builds the invitation link.
    HealthGroup createGroup(const QString &name, const QString &origin);
    std::optional<HealthGroup> joinGroup(const QString &code);
    std::optional<HealthGroupDetail> group(const QString &id) const;
    std::optional<HealthGroup> renewJoinCode(const QString &id, const QString &origin);
    bool leaveGroup(const QString &id);

    // ---- fitness ------------------------------------------------------------------------------
    // The overview for a period ("week", "month", "year", "lifetime") and an optional group; the
    // user appears in the leaderboards only while `participates` (the leaderboard consent).
    std::optional<FitnessOverview> fitness(const QString &period, const std::optional<QString> &groupID,
                                           bool participates) const;

    // The invitation code of the group the demo account can join by code.
    static QString openInvitationCode();

private:
    DemoGroup *findGroup(const QString &id);
    QString nextCode();

    Timestamp m_now;
    QString m_userID;
    QString m_displayName;
    QString m_alias;
    CommunityOverview m_overview;
    std::vector<DemoGroup> m_groups;
    int m_serial = 0;
};

} // namespace brevaro::demo
