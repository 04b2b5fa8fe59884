#include "api/APIClientRun.h"

#include "model/AccountRecords.h"
#include "model/CommunityRecords.h"
#include "model/GroupRecords.h"
#include "model/StatusRecords.h"

// Groups, friends, challenges, the password and the preferences.
namespace brevaro {

QCoro::Task<GroupsEnvelope> APIClient::fetchGroups() const
{
    return run<GroupsEnvelope>(Endpoint::read(u"api/v1/groups"));
}

QCoro::Task<HealthGroup> APIClient::createGroup(const QString &name) const
{
    return run<HealthGroup>(Endpoint::write("POST", u"api/v1/groups"), GroupNameRequest{name});
}

QCoro::Task<HealthGroup> APIClient::joinGroup(const QString &code) const
{
    return run<HealthGroup>(Endpoint::write("POST", u"api/v1/groups/join"), GroupJoinRequest{code});
}

QCoro::Task<HealthGroupDetail> APIClient::fetchGroup(const QString &id) const
{
    return run<HealthGroupDetail>(Endpoint::read({u"api/v1/groups/", segment(id)}));
}

QCoro::Task<HealthGroup> APIClient::renewJoinCode(const QString &groupID) const
{
    return run<HealthGroup>(Endpoint::write("POST", {u"api/v1/groups/", segment(groupID), u"/join-code"}),
                            json::EmptyBody{});
}

QCoro::Task<void> APIClient::leaveGroup(const QString &id) const
{
    return run<void>(Endpoint::write("DELETE", {u"api/v1/groups/", segment(id), u"/membership"}));
}

QCoro::Task<APIStatus> APIClient::updatePassword(const QString &password) const
{
    return run<APIStatus>(Endpoint::write("PUT", u"api/v1/account/password"), PasswordUpdateRequest{password});
}

QCoro::Task<UserPreferences> APIClient::updatePreferences(const UserPreferences &preferences) const
{
    return run<UserPreferences>(Endpoint::write("PUT", u"api/v1/preferences"), preferences);
}

QCoro::Task<void> APIClient::acceptFriend(const QString &id) const
{
    return run<void>(Endpoint::write("POST", {u"api/v1/friends/", segment(id), u"/accept"}));
}

QCoro::Task<void> APIClient::removeFriend(const QString &id) const
{
    return run<void>(Endpoint::write("DELETE", {u"api/v1/friends/", segment(id)}));
}

QCoro::Task<void> APIClient::joinChallenge(const QString &id) const
{
    return run<void>(Endpoint::write("POST", {u"api/v1/challenges/", segment(id), u"/join"}));
}

QCoro::Task<void> APIClient::leaveChallenge(const QString &id) const
{
    return run<void>(Endpoint::write("DELETE", {u"api/v1/challenges/", segment(id), u"/join"}));
}

QCoro::Task<Challenge> APIClient::createFriendChallenge(const FriendChallengeRequest &request) const
{
    return run<Challenge>(Endpoint::write("POST", u"api/v1/challenges/friends"), request);
}

} // namespace brevaro
