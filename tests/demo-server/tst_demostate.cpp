// What the demo server keeps in its state file comes back whole: every field of the state
// survives a save and a load, a state file of the build before the community was kept still
// reads (the master device included), and what the app changed in the community is there after a
// restart, with the seeded challenges ending when they ended before. Every other kind of change is
// kept across restarts of the program in tst_demorestart.

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"
#include "demo-server/DemoState.h"

#include "api/APIClientRun.h"
#include "model/Iso8601.h"
#include "model/codec/Codec.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <algorithm>

// Named apart from the other tests of the program, which share its compilation batches.
namespace brevaro::demo::keptState {

using test::awaitTask;

// Checks that the demo server's state file keeps what it holds. saveDemoState and loadDemoState
// round-trip a state in which every field is set, an older file without the community and later
// keys still loads, and changes made through the API survive a restart. unfilled uses
// Boost.Describe to list the public members that still encode like a default record, which proves
// that filledState sets every described field. Started puts a DemoBackend and a DemoHttpServer on
// one state file with a fixed clock. Each restart test lets its first instance leave scope before
// it builds the second instance on the same path, three days later.
const Timestamp firstStart = *parseIso8601(std::string_view("2026-12-01T08:00:00Z"));
const QString password = QStringLiteral("test-passwort");

// The parsed result is dereferenced without a check, so every literal passed in must be a valid
// ISO 8601 timestamp.
Timestamp at(const char *iso)
{
    return *parseIso8601(std::string_view(iso));
}

// The fields of a record that still hold what a default record holds.
template <class Record>
QStringList unfilled(const Record &record)
{
    QStringList names;
    // A default-constructed record is the reference. Comparing JSON encodings covers members that
    // have no usable equality, such as optionals and nested records. A bool left false encodes
    // like the blank's false and is reported, which is why filledState sets its flags to true.
    const Record blank{};
    using Members = boost::describe::describe_members<Record, boost::describe::mod_public>;
    // Only the members listed in the record's describe declaration are visited. member.pointer is
    // a pointer-to-member applied to both records, and member.name supplies the reported name.
    boost::mp11::mp_for_each<Members>([&](auto member) {
        if (json::encode(record.*member.pointer) == json::encode(blank.*member.pointer))
            names << QString::fromLatin1(member.name);
    });
    return names;
}

// Every field gets a non-default value, so unfilled on this challenge reports nothing.
// progressRate is progress over target, 3.5 / 24 ≈ 0.146, and stays consistent with the other
// fields.
Challenge challengeNamed(const QString &id, const QString &title)
{
    Challenge c;
    c.id = id;
    c.title = title;
    c.description = QStringLiteral("Jeden Tag ein Lauf bis Weihnachten.");
    c.metric = QStringLiteral("distance_km");
    c.target = 24;
    c.unit = QStringLiteral("km");
    c.startsAt = at("2026-12-01T00:00:00Z");
    c.endsAt = at("2026-12-24T00:00:00Z");
    c.enabled = true;
    c.joined = true;
    c.progress = 3.5;
    c.progressRate = 3.5 / 24;
    c.kind = QStringLiteral("friend");
    c.createdBy = QStringLiteral("user-1");
    c.creatorAlias = QStringLiteral("Isarläuferin");
    c.inviteStatus = QStringLiteral("accepted");
    c.aiGenerated = true;
    return c;
}

// A state with every field set, in every record it holds.
DemoState filledState()
{
    // Each optional is engaged and each map holds exactly one entry, because the test reads
    // begin()->second and front() of these containers without checking for emptiness.
    DemoState state;
    state.lastIngestAt = at("2026-12-01T07:00:00Z");
    state.appleHistoryComplete = true;
    state.acknowledgedQueueIDs = {QStringLiteral("demo-q-00012")};
    state.acknowledgedDeletionIDs = {QStringLiteral("demo-deleted-withings-1")};
    state.consents[QStringLiteral("ai_coach")] = {QStringLiteral("accepted"), at("2026-11-30T10:00:00Z")};
    state.routes[QStringLiteral("body_mass")] = {QStringLiteral("body_mass"), true, true, true};
    state.sessions[QStringLiteral("digest-1")] = {at("2026-12-02T08:00:00Z"), true, QStringLiteral("user-1")};
    state.bridgeDevices[QStringLiteral("DEVICE-1")] = {QStringLiteral("bridge-digest"), QStringLiteral("Lenas Laptop"),
                                                       at("2026-11-01T08:00:00Z"), at("2026-12-01T07:59:00Z"),
                                                       QStringLiteral("user-1")};
    state.masterDeviceID = QStringLiteral("DEVICE-1");
    state.connectors[QStringLiteral("garmin")] = {true, at("2026-11-30T09:00:00Z")};
    NutritionEntry meal = NutritionEntry::newEntry(at("2026-12-01T12:30:00Z"));
    meal.id = QStringLiteral("meal-1");
    meal.foodName = QStringLiteral("Linsensuppe");
    meal.caloriesKcal = 420;
    state.loggedNutrition = std::vector<NutritionEntry>{meal};
    state.nutritionTargets = NutritionTargetRecommendation{2100, 110, 250, 70, QStringLiteral("Ziel")};
    UserProfile profile;
    profile.userId = QStringLiteral("user-1");
    profile.goal = QStringLiteral("Halbmarathon");
    state.profiles[QStringLiteral("user-1")] = profile;
    state.preferences[QStringLiteral("user-1")] = {QStringLiteral("dark"), true, true};
    state.passwords[QStringLiteral("user-1")] = {QStringLiteral("00ff"), QStringLiteral("abcd")};
    CommunityState community;
    community.seededAt = at("2026-11-20T08:00:00Z");
    community.friends = {{QStringLiteral("friend-01"), QStringLiteral("LaufLuchs"), QStringLiteral("outgoing"),
                          QStringLiteral("accepted"), true}};
    community.challenges = {challengeNamed(QStringLiteral("ch-new-1"), QStringLiteral("Adventslauf"))};
    DemoGroup group;
    group.group = {QStringLiteral("grp-new-2"), QStringLiteral("Lauftreff"), QStringLiteral("custom"),
                   QStringLiteral("owner"), 1, at("2026-11-25T18:00:00Z"), QStringLiteral("CODE-1"),
                   QStringLiteral("https://localhost/groups/join#CODE-1")};
    group.members = {{QStringLiteral("user-1"), QStringLiteral("Lena Hoffmann"), QStringLiteral("owner"), true, true}};
    group.joined = false;
    group.pseudonyms = {{QStringLiteral("user-2"), QStringLiteral("Nordlicht")}};
    community.groups = {group};
    // A non-zero serial is needed, since zero would equal the default and show up in unfilled.
    community.serial = 3;
    state.community = community;
    TrainingState training;
    TrainingPlan plan;
    plan.id = QStringLiteral("plan-4");
    plan.title = QStringLiteral("Coach-Woche: 10 km");
    plan.status = QStringLiteral("active");
    training.plans = {plan};
    TrainingCheckin checkin;
    checkin.id = QStringLiteral("checkin-5");
    checkin.planId = plan.id;
    checkin.rpe = 6;
    training.checkins = {checkin};
    training.busy.connected = true;
    training.busy.intervalCount = 3;
    training.nextID = 6;
    training.feedToken = QStringLiteral("feed-token");
    state.training = training;
    CoachState coach;
    coach.risk.urgent = true;
    CoachAlert alert;
    alert.metric = QStringLiteral("resting_heart_rate");
    alert.acknowledgedAt = at("2026-12-01T07:30:00Z");
    coach.risk.alerts = {alert};
    coach.analysis.summary = QStringLiteral("Mehr Schlaf");
    coach.job.id = QStringLiteral("demo-job-2");
    coach.job.status = QStringLiteral("running");
    coach.question = QStringLiteral("Wie erhole ich mich?");
    coach.reads = 1;
    state.coach = coach;
    StoryJourney journey;
    journey.id = QStringLiteral("reise-neu-1");
    journey.storyId = QStringLiteral("vulkanring");
    journey.status = QStringLiteral("completed");
    journey.revision = 9;
    StoryEarnedReward reward;
    reward.id = QStringLiteral("erfolg-1");
    state.stories = StoryState{{journey}, {reward}, 1};
    AdminState admin;
    admin.settings.instanceName = QStringLiteral("Brevaro Lauftreff");
    TorvaneUser user;
    user.id = QStringLiteral("demo-user-02");
    user.role = QStringLiteral("admin");
    admin.users = {user};
    SleepAudioEvent clip;
    clip.id = QStringLiteral("shared-demo-sound-2");
    admin.sharedEvents = {clip};
    state.administration = admin;
    state.authorizations[QStringLiteral("page-digest")] = {QStringLiteral("strava"), at("2026-12-01T08:15:00Z")};
    return state;
}

// The demo server on its state file, as scripts/run starts it; `now` fixes its clock.
struct Started
{
    // backend is constructed before server because members initialize in declaration order, and
    // server is handed the already built backend. A port of 0 from listenOnLoopback means
    // listening failed, and qFatal then aborts the whole run.
    Started(const QString &stateFile, Timestamp now)
        : backend(options(stateFile, now))
        , server(backend)
    {
        if (server.listenOnLoopback() == 0)
            qFatal("the demo server could not listen on 127.0.0.1");
    }

    // The password set here is the one signedIn logs in with. stateFile makes the backend load and
    // save that file, and now pins the clock that the restart tests shift by three days.
    static DemoOptions options(const QString &stateFile, Timestamp now)
    {
        DemoOptions options;
        options.password = password;
        options.now = now;
        options.stateFile = stateFile;
        return options;
    }

    // Logs in as the dataset's user through the HTTP login route, blocking in awaitTask, and
    // returns a client bound to this server's base URL with the issued access token.
    APIClient signedIn() const
    {
        APIClient client;
        client.baseURL = server.baseUrl();
        client.token = awaitTask(client.loginWithPassword(backend.dataset().user.email, password)).accessToken;
        return client;
    }

    // The declaration order matters: server refers to backend, so it is destroyed first and can no
    // longer reach a destroyed backend.
    DemoBackend backend;
    DemoHttpServer server;
};

// The returned pointer points into community.challenges and is valid only while that overview
// lives. It is nullptr when no title matches, and with duplicate titles the first match wins.
const Challenge *findChallenge(const CommunityOverview &community, const QString &title)
{
    const auto found = std::find_if(community.challenges.begin(), community.challenges.end(),
                                    [&](const Challenge &c) { return c.title == title; });
    return found == community.challenges.end() ? nullptr : &*found;
}

class DemoStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFieldSurvivesASaveAndALoad()
    {
        // Each nested record is checked on its own, because unfilled on the outer state only
        // compares whole members and would miss an unset field inside an otherwise non-default
        // record.
        const DemoState filled = filledState();
        // Every field is set, so none can be lost unnoticed (a new field must be set here too).
        QCOMPARE(unfilled(filled), QStringList());
        QCOMPARE(unfilled(filled.sessions.begin()->second), QStringList());
        QCOMPARE(unfilled(filled.bridgeDevices.begin()->second), QStringList());
        QCOMPARE(unfilled(filled.consents.begin()->second), QStringList());
        QCOMPARE(unfilled(filled.connectors.begin()->second), QStringList());
        QCOMPARE(unfilled(filled.passwords.begin()->second), QStringList());
        QCOMPARE(unfilled(*filled.community), QStringList());
        QCOMPARE(unfilled(filled.community->groups.front()), QStringList());
        QCOMPARE(unfilled(filled.community->challenges.front()), QStringList());
        QCOMPARE(unfilled(*filled.training), QStringList());
        QCOMPARE(unfilled(*filled.coach), QStringList());
        QCOMPARE(unfilled(*filled.stories), QStringList());
        QCOMPARE(unfilled(*filled.administration), QStringList());
        QCOMPARE(unfilled(filled.authorizations.begin()->second), QStringList());

        // The temporary folder and the state file in it are removed when folder goes out of scope
        // at the end of the slot.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        saveDemoState(filled, path);
        const LoadedState loaded = loadDemoState(path);
        // The two targeted comparisons come before the full JSON comparison so that a loss in
        // these fields fails with a readable value rather than one long encoded string.
        QCOMPARE(loaded.state.masterDeviceID, filled.masterDeviceID);
        QCOMPARE(loaded.state.community->challenges, filled.community->challenges);
        QCOMPARE(json::encode(loaded.state), json::encode(filled));
        // A state file written by saveDemoState alone yields no uploads on load.
        QVERIFY(loaded.uploads.empty());
    }

    // As the build before this one wrote it: no community, the master device under its key.
    void earlierStateFileIsRead()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The keys are written out by hand in the earlier build's spelling, including
        // acknowledged_queue_i_ds. The community, training, coach, stories, administration,
        // authorizations and connectors keys are absent.
        file.write(R"({"last_ingest_at":"2026-12-01T07:00:00Z","apple_history_complete":false,)"
                   R"("acknowledged_queue_i_ds":["demo-q-00012"],"acknowledged_deletion_i_ds":[],"consents":{},)"
                   R"("routes":{},"sessions":{},"bridge_devices":{"DEVICE-1":{"token_digest":"d","name":"Laptop",)"
                   R"("issued_at":"2026-11-01T08:00:00Z","last_seen_at":"2026-12-01T07:59:00Z","user_id":"user-1"}},)"
                   R"("master_device_id":"DEVICE-1","profiles":{},"preferences":{},"passwords":{}})");
        file.close();
        const DemoState state = loadDemoState(path).state;
        QCOMPARE(state.masterDeviceID, std::optional<QString>(QStringLiteral("DEVICE-1")));
        QCOMPARE(state.acknowledgedQueueIDs, std::vector<QString>{QStringLiteral("demo-q-00012")});
        QCOMPARE(state.bridgeDevices.at(QStringLiteral("DEVICE-1")).userId, std::optional<QString>(QStringLiteral("user-1")));
        // Each absent key must load as an empty optional or an empty map rather than making the
        // load fail.
        QVERIFY(!state.community);
        QVERIFY(!state.training);
        QVERIFY(!state.coach);
        QVERIFY(!state.stories);
        QVERIFY(!state.administration);
        QVERIFY(state.authorizations.empty());
        QVERIFY(state.connectors.empty());
    }

    // A friend challenge made in the app and a friend removed stay so after a restart three days
    // later; the seeded challenges keep their end.
    void communityKeptAcrossARestart()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        CommunityOverview before;
        {
            Started first(path, firstStart);
            const APIClient session = first.signedIn();
            // The seeded overview is taken before any change, so its challenges and achievements
            // can be compared after the restart.
            before = awaitTask(session.fetchCommunity());
            FriendChallengeRequest request;
            request.title = QStringLiteral("Adventslauf");
            request.metric = QStringLiteral("distance_km");
            request.target = 24;
            request.unit = QStringLiteral("km");
            request.startsAt = at("2026-12-01T00:00:00Z");
            request.endsAt = at("2026-12-24T00:00:00Z");
            request.friendIDs = {QStringLiteral("friend-01")};
            const Challenge created = awaitTask(session.createFriendChallenge(request));
            QCOMPARE(created.endsAt, request.endsAt);
            // friend-02 is one of the seeded friends; after the restart it must not be among the
            // friends.
            awaitTask(session.removeFriend(QStringLiteral("friend-02")));
        }

        // The clock is three days later, so a challenge end recomputed from the new clock would
        // differ from the kept one and fail the loop below.
        Started second(path, firstStart + std::chrono::days(3));
        const CommunityOverview after = awaitTask(second.signedIn().fetchCommunity());
        const Challenge *advent = findChallenge(after, QStringLiteral("Adventslauf"));
        QVERIFY(advent);
        QCOMPARE(advent->startsAt, at("2026-12-01T00:00:00Z"));
        QCOMPARE(advent->endsAt, at("2026-12-24T00:00:00Z"));
        QVERIFY(std::none_of(after.friends.begin(), after.friends.end(),
                             [](const Friend &f) { return f.id == u"friend-02"; }));
        for (const Challenge &seeded : before.challenges) {
            const Challenge *kept = findChallenge(after, seeded.title);
            QVERIFY2(kept, qPrintable(seeded.title));
            QCOMPARE(kept->endsAt, seeded.endsAt);
        }
        // front() requires at least one seeded achievement, and its earnedAt must not move with
        // the later clock.
        QCOMPARE(after.achievements.size(), before.achievements.size());
        QCOMPARE(after.achievements.front().earnedAt, before.achievements.front().earnedAt);
    }

    // A plan generated in the app, a check-in and the calendar subscription's address stay after a
    // restart; a plan deleted stays deleted.
    void trainingKeptAcrossARestart()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("demo-state.json"));
        TrainingPlan generated;
        TrainingCheckin checkedIn;
        QString feed;
        QString deleted;
        {
            Started first(path, firstStart);
            const APIClient session = first.signedIn();
            // The last seeded plan is the one deleted, which requires that at least one plan is
            // seeded.
            deleted = awaitTask(session.fetchArray<TrainingPlan>(QStringLiteral("api/v1/training-plans"))).back().id;
            awaitTask(session.deleteTrainingPlan(deleted));
            TrainingPlanRequest request;
            request.goal = QStringLiteral("10 km unter einer Stunde");
            request.startDate = QStringLiteral("2026-12-07");
            request.weeks = 2;
            request.daysPerWeek = 3;
            request.sessionMinutes = 45;
            generated = awaitTask(session.generateTrainingPlan(request));
            TrainingCheckin checkin;
            checkin.planId = generated.id;
            checkin.week = 1;
            checkin.day = 1;
            checkin.completedAt = firstStart;
            checkin.durationMin = 40;
            checkin.rpe = 5;
            checkedIn = awaitTask(session.addTrainingCheckin(checkin));
            feed = awaitTask(session.createTrainingCalendarSubscription()).httpsUrl;
        }

        Started second(path, firstStart + std::chrono::days(3));
        const APIClient session = second.signedIn();
        const auto plans = awaitTask(session.fetchArray<TrainingPlan>(QStringLiteral("api/v1/training-plans")));
        // The generated plan is expected first in the list after the restart, with every field
        // equal.
        QCOMPARE(plans.front(), generated);
        QVERIFY(std::none_of(plans.begin(), plans.end(), [&](const TrainingPlan &p) { return p.id == deleted; }));
        const auto checkins = awaitTask(session.fetchArray<TrainingCheckin>(QStringLiteral("api/v1/training-checkins")));
        QVERIFY(std::find(checkins.begin(), checkins.end(), checkedIn) != checkins.end());
        // Only the paths are compared, since the host and port come from each server's own base
        // URL. An equal path shows the subscription address was kept rather than issued anew.
        const QString path2 = QUrl(awaitTask(session.createTrainingCalendarSubscription()).httpsUrl).path();
        QCOMPARE(path2, QUrl(feed).path());
    }
};

} // namespace brevaro::demo::keptState

BREVARO_TEST_GUILESS_MAIN(brevaro::demo::keptState::DemoStateTest)

#include "tst_demostate.moc"
