#pragma once

#include <QString>
#include <boost/describe.hpp>

// Bodies that only the client builds from plain arguments, and the one answer only it reads.
namespace brevaro {

struct MagicLinkRequest
{
    QString email;
    QString client;
    QString mobileState;
    QString codeChallenge;
    QString codeChallengeMethod;
    QString callbackMode;
};
BOOST_DESCRIBE_STRUCT(MagicLinkRequest, (),
                      (email, client, mobileState, codeChallenge, codeChallengeMethod, callbackMode))

struct PasskeyLabel
{
    QString label;
};
BOOST_DESCRIBE_STRUCT(PasskeyLabel, (), (label))

struct HealthKitMasterRequest
{
    QString deviceID;
};
BOOST_DESCRIBE_STRUCT(HealthKitMasterRequest, (), (deviceID))

struct FriendInvite
{
    QString alias;
};
BOOST_DESCRIBE_STRUCT(FriendInvite, (), (alias))

struct PushDevice
{
    QString token;
    QString environment;
};
BOOST_DESCRIBE_STRUCT(PushDevice, (), (token, environment))

struct PushDeviceRegistration
{
    QString tokenHash;
};
BOOST_DESCRIBE_STRUCT(PushDeviceRegistration, (), (tokenHash))

struct RoleUpdate
{
    QString role;
};
BOOST_DESCRIBE_STRUCT(RoleUpdate, (), (role))

} // namespace brevaro
