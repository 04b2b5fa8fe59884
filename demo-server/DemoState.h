#pragma once

#include "model/AccountRecords.h"
#include "model/CoachRecords.h"
#include "model/CommunityRecords.h"
#include "model/GroupRecords.h"
#include "model/HealthKitUploadRecords.h"
#include "model/MeasurementRecords.h"
#include "model/NutritionRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/StoryRecords.h"
#include "model/TrainingRecords.h"
#include "model/Timestamp.h"

#include "model/codec/RecordRules.h"

#include <QString>
#include <boost/describe.hpp>

#include <array>
#include <string_view>

#include <map>
#include <optional>
#include <vector>

namespace brevaro::demo {

struct ConsentChoice
{
    QString decision;
    Timestamp decidedAt{};
};
BOOST_DESCRIBE_STRUCT(ConsentChoice, (), (decision, decidedAt))

// A session token is kept only as its SHA-256 digest.
struct SessionGrant
{
    Timestamp expiresAt{};
    bool demo = false;
    // The account signed in; absent: the demo account (state files from before the second one).
    std::optional<QString> userId;
};
BOOST_DESCRIBE_STRUCT(SessionGrant, (), (expiresAt, demo, userId))

// One device that holds a bridge token; the token itself is kept only as its SHA-256 digest.
struct BridgeDevice
{
    QString tokenDigest;
    QString name;
    Timestamp issuedAt{};
    Timestamp lastSeenAt{};
    // The account that asked for the token; a renewal signs in only that one. Absent: the demo account.
    std::optional<QString> userId;
};
BOOST_DESCRIBE_STRUCT(BridgeDevice, (), (tokenDigest, name, issuedAt, lastSeenAt, userId))

// A password set in the app, kept only as a salted PBKDF2-SHA256 digest (both hex).
struct PasswordDigest
{
    QString salt;
    QString digest;
};
BOOST_DESCRIBE_STRUCT(PasswordDigest, (), (salt, digest))

// A group of the demo community with its members.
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
BOOST_DESCRIBE_STRUCT(DemoGroup, (), (group, members, joined, pseudonyms))

// The community as seeded and as the app changed it since: friends, challenges and groups. The
// badges and achievements are seeded at every start from the same instant.
struct CommunityState
{
    // The instant the seeded community is dated from: the first start, kept from then on, so the
    // demo challenges end when they ended before a restart.
    Timestamp seededAt{};
    std::vector<Friend> friends;
    std::vector<Challenge> challenges;
    std::vector<DemoGroup> groups;
    // The last number given to something created (ids, invitation codes).
    qint64 serial = 0;
};
BOOST_DESCRIBE_STRUCT(CommunityState, (), (seededAt, friends, challenges, groups, serial))

// The training plans, their check-ins and the calendar's busy status, as seeded and as the app
// changed them since.
struct TrainingState
{
    std::vector<TrainingPlan> plans;
    std::vector<TrainingCheckin> checkins;
    CalendarBusyStatus busy;
    // The number the next plan or check-in takes in its id.
    qint64 nextID = 1;
    // The secret part of the training calendar feed's address, which a subscribed calendar keeps.
    QString feedToken;
};
BOOST_DESCRIBE_STRUCT(TrainingState, (), (plans, checkins, busy, nextID, feedToken))

// An outside service as the app left it: connected or not, and when it was last synced.
struct ConnectorState
{
    bool connected = false;
    std::optional<Timestamp> lastSyncAt;
};
BOOST_DESCRIBE_STRUCT(ConnectorState, (), (connected, lastSyncAt))

// The coach as seeded and as the app changed it since: the open alerts, the latest analysis, and
// the latest job with its question and how often the app has read it while it ran.
struct CoachState
{
    CoachRisk risk;
    CoachAnalysis analysis;
    CoachJob job;
    QString question;
    int reads = 0;
};
BOOST_DESCRIBE_STRUCT(CoachState, (), (risk, analysis, job, question, reads))

// The story journeys and earned rewards as seeded and as the app changed them since. A journey is
// kept without its story, which the catalogue holds.
struct StoryState
{
    std::vector<StoryJourney> journeys;
    std::vector<StoryEarnedReward> rewards;
    // The number the next journey takes in its id.
    qint64 serial = 0;
};
BOOST_DESCRIBE_STRUCT(StoryState, (), (journeys, rewards, serial))

// The administration of the instance as seeded and as changed since: its settings, the users with
// their roles, and the clips users shared that still wait for review.
struct AdminState
{
    AppSettings settings;
    std::vector<TorvaneUser> users;
    std::vector<SleepAudioEvent> sharedEvents;
};
BOOST_DESCRIBE_STRUCT(AdminState, (), (settings, users, sharedEvents))

// A connection to an outside service that the app started and the user has not answered yet in
// the browser.
struct PendingAuthorization
{
    QString name;
    Timestamp expiresAt{};
};
BOOST_DESCRIBE_STRUCT(PendingAuthorization, (), (name, expiresAt))

// Everything the server learns while it runs, on top of the seeded data, but the uploads (see
// UploadStore). Kept in memory and, when a state file is given, written there.
struct DemoState
{
    std::optional<Timestamp> lastIngestAt;
    bool appleHistoryComplete = false;
    std::vector<QString> acknowledgedQueueIDs;
    std::vector<QString> acknowledgedDeletionIDs;
    std::map<QString, ConsentChoice> consents;
    std::map<QString, DataRoute> routes;
    // By token digest.
    std::map<QString, SessionGrant> sessions;
    // By device id.
    std::map<QString, BridgeDevice> bridgeDevices;
    std::optional<QString> masterDeviceID;
    // The outside services the app connected, disconnected or synced, by name; the others are as seeded.
    std::map<QString, ConnectorState> connectors;
    // Foods logged in the app, and the targets of the last recalculation.
    std::optional<std::vector<NutritionEntry>> loggedNutrition;
    std::optional<NutritionTargetRecommendation> nutritionTargets;
    // What each account saved in the app, by user id: its profile, its preferences and a new password.
    std::map<QString, UserProfile> profiles;
    std::map<QString, UserPreferences> preferences;
    std::map<QString, PasswordDigest> passwords;
    // Absent until the first start that keeps them.
    std::optional<CommunityState> community;
    std::optional<TrainingState> training;
    std::optional<CoachState> coach;
    std::optional<StoryState> stories;
    std::optional<AdminState> administration;
    // By the SHA-256 digest of the token in the authorisation page's address.
    std::map<QString, PendingAuthorization> authorizations;
};
BOOST_DESCRIBE_STRUCT(DemoState, (),
                      (lastIngestAt, appleHistoryComplete, acknowledgedQueueIDs,
                       acknowledgedDeletionIDs, consents, routes, sessions, bridgeDevices, masterDeviceID,
                       connectors, loggedNutrition, nutritionTargets, profiles, preferences, passwords, community, training,
                       coach, stories, administration, authorizations))

} // namespace brevaro::demo

// State files written before the accounts could save anything, or the connectors or the pending
// authorisations were kept, still load.
template <>
struct brevaro::json::RecordRules<brevaro::demo::DemoState>
{
    static constexpr std::array defaultedFields{
        std::string_view{"connectors"},
        std::string_view{"profiles"},
        std::string_view{"preferences"},
        std::string_view{"passwords"},
        std::string_view{"authorizations"},
    };
};

namespace brevaro::demo {

// The Apple Health uploads as state files held them before they moved into their own database,
// keyed by the sample's Apple Health id: read once and handed over.
struct StateFileUploads
{
    std::map<QString, Measurement> measurements;
    std::map<QString, Workout> workouts;
    std::map<QString, HealthKitNutrition> nutrition;

    bool empty() const { return measurements.empty() && workouts.empty() && nutrition.empty(); }
};
BOOST_DESCRIBE_STRUCT(StateFileUploads, (), (measurements, workouts, nutrition))

} // namespace brevaro::demo

template <>
struct brevaro::json::RecordRules<brevaro::demo::StateFileUploads>
{
    static constexpr std::array defaultedFields{
        std::string_view{"measurements"},
        std::string_view{"workouts"},
        std::string_view{"nutrition"},
    };
};

namespace brevaro::demo {

struct LoadedState
{
    DemoState state;
    // Uploads still in the file (one written before the upload database), to be handed over.
    StateFileUploads uploads;
};

// Reads a state file; a missing file is a fresh state. Throws std::runtime_error with a German
// text when the file cannot be read or is not a state file, so nothing in it is overwritten.
LoadedState loadDemoState(const QString &path);
// Writes atomically: once it returns, the file holds the state even if the process is killed. Throws
// std::runtime_error with a German text.
void saveDemoState(const DemoState &state, const QString &path);

} // namespace brevaro::demo
