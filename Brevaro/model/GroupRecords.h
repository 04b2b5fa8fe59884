#pragma once

#include "model/Timestamp.h"
#include "model/codec/RecordRules.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// One health group as the user sees it.
struct HealthGroup
{
    QString id;
    QString name;
    QString kind;
    QString role;
    qint64 memberCount = 0;
    Timestamp createdAt{};
    std::optional<QString> joinCode;
    std::optional<QString> joinUrl;

    // Exact comparisons: every other kind is a group the server formed itself.
    bool isCustom() const { return kind == QLatin1String("custom"); }
    bool isOwner() const { return role == QLatin1String("owner"); }

    friend bool operator==(const HealthGroup &, const HealthGroup &) = default;
};
BOOST_DESCRIBE_STRUCT(HealthGroup, (),
                      (id, name, kind, role, memberCount, createdAt, joinCode, joinUrl))

struct HealthGroupMember
{
    QString id;
    QString displayName;
    QString role;
    bool isCurrentUser = false;
    bool showsLeaderboardName = false;

    friend bool operator==(const HealthGroupMember &, const HealthGroupMember &) = default;
};
BOOST_DESCRIBE_STRUCT(HealthGroupMember, (),
                      (id, displayName, role, isCurrentUser, showsLeaderboardName))

struct HealthGroupDetail
{
    HealthGroup group;
    std::vector<HealthGroupMember> members;

    friend bool operator==(const HealthGroupDetail &, const HealthGroupDetail &) = default;
};
BOOST_DESCRIBE_STRUCT(HealthGroupDetail, (), (group, members))

// The user's groups and the server's group switches. Missing or null fields read as no groups
// and switched off; a value of the wrong type still fails.
struct GroupsEnvelope
{
    std::vector<HealthGroup> groups;
    bool enabled = false;
    bool allowCreation = false;
};
BOOST_DESCRIBE_STRUCT(GroupsEnvelope, (), (groups, enabled, allowCreation))

} // namespace brevaro

namespace brevaro::json {

template <>
struct RecordRules<GroupsEnvelope>
{
    static constexpr std::array defaultedFields{
        std::string_view{"groups"},
        std::string_view{"enabled"},
        std::string_view{"allowCreation"},
    };
};

} // namespace brevaro::json
