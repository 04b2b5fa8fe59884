#pragma once

#include "model/ProfileRecords.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// Deletes one data source's imported data from the administrator's account
// ("garmin", "bosch_flow", "withings", "apple_health", "komoot", "adidas_running").
struct SourceReset
{
    QString source;
};
BOOST_DESCRIBE_STRUCT(SourceReset, (), (source))

struct CoachQuestion
{
    QString question;
};
BOOST_DESCRIBE_STRUCT(CoachQuestion, (), (question))

struct ConnectorAuthorization
{
    QString authorizationUrl;
};
BOOST_DESCRIBE_STRUCT(ConnectorAuthorization, (), (authorizationUrl))

// The generic answer of writes: any JSON object reads as one.
struct APIStatus
{
    std::optional<QString> status;
    std::optional<qint64> imported;
};
BOOST_DESCRIBE_STRUCT(APIStatus, (), (status, imported))

// An administrator's verdict on a shared sleep sound.
struct SleepAudioClassification
{
    QString classification;

    // The verdicts offered for an event, in menu order. A breathing pause is only offered for a
    // candidate of at least 10 seconds; "ignore" (which deletes the clip) always comes last.
    static std::vector<QString> offeredFor(const SleepAudioEvent &event);
};
BOOST_DESCRIBE_STRUCT(SleepAudioClassification, (), (classification))

// Garmin Connect sign-in for the server's import; nothing of it is kept after the request.
struct GarminConnectCredentials
{
    QString email;
    QString password;
    // Written also when empty.
    QString mfaCode;
};
BOOST_DESCRIBE_STRUCT(GarminConnectCredentials, (), (email, password, mfaCode))

struct GroupNameRequest
{
    QString name;
};
BOOST_DESCRIBE_STRUCT(GroupNameRequest, (), (name))

struct GroupJoinRequest
{
    QString joinCode;
};
BOOST_DESCRIBE_STRUCT(GroupJoinRequest, (), (joinCode))

} // namespace brevaro
