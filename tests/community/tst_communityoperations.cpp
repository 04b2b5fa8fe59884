/*
 * Exercises the community feature's friend, challenge, group and leaderboard operations against a
 * scripted fake server. Each test checks the requests sent, the store's status text, and what
 * state survives failed reloads and sign-outs. Each test builds a Fixture that signs in and
 * creates a CommunityFeature over the session's store. Routes are registered on the fake server
 * before the call that uses them, and most writes then run through the store's action runner, as
 * the screens do. Several tests drive CommunityViewModel, FitnessViewModel or GroupDetailViewModel
 * to check form state and request counts, and they rely on a later on() for the same method and
 * path taking over from the earlier answer.
 */
#include "api/APIClient.h"
#include "community/CommunityFeature.h"
#include "community/CommunityViewModel.h"
#include "community/FitnessViewModel.h"
#include "support/AwaitTask.h"
#include "support/SessionFixture.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace brevaro::test {

namespace {

// Routes as the fake server matches them, without a leading slash. After each friend or challenge
// write, the overview is read again from communityPath.
const QString communityPath = QStringLiteral("api/v1/community");
const QString groupsPath = QStringLiteral("api/v1/groups");
const QString fitnessPath = QStringLiteral("api/v1/fitness");

// Builds a minimal owned group with one member; only the id is required.
// groupPageClosesOnlyAfterLeaving switches the role to member before checking canLeave and
// showsInvite, while invitationSharing keeps the owner role and expects the invite to show.
HealthGroup group(const QString &id, const QString &name = QStringLiteral("Lauftreff"))
{
    HealthGroup g;
    g.id = id;
    g.name = name;
    g.kind = QStringLiteral("custom");
    g.role = QStringLiteral("owner");
    g.memberCount = 1;
    return g;
}

// Holds exactly one challenge, so a test can read challenges.front().title to see whether a reload
// replaced the stored overview.
CommunityOverview overviewWithChallenge(const QString &id, const QString &title)
{
    CommunityOverview overview;
    Challenge c;
    c.id = id;
    c.title = title;
    overview.challenges.push_back(c);
    return overview;
}

// Answers differ only in scope, which lets a test see which of several responses the store kept.
// In staleAnswersDropped, for example, "year" and "week" are told apart this way.
FitnessOverview fitnessFor(const QString &scope)
{
    FitnessOverview fitness;
    fitness.scope = scope;
    return fitness;
}

// The feature holds a reference to the base fixture's store. As a member of the derived struct, it
// is destroyed before the base's members.
struct Fixture : SessionFixture
{
    Fixture()
    {
        // Signs in before the feature exists, so it starts over an active session.
        signIn();
        feature = std::make_unique<CommunityFeature>(*store);
    }
    // The feature anew over the same settings, as at the next start.
    void restartFeature()
    {
        // Drops the old feature before building the new one. sessionEndForgetsTheGroup shows that
        // destroying a feature resets the store's leaderboardQuery, so the new feature starts from
        // the stored settings alone.
        feature.reset();
        feature = std::make_unique<CommunityFeature>(*store);
    }
    // Runs an operation as the screens do, through the action runner.
    bool run(const QString &label, TorvaneStore::Operation operation)
    {
        // The label becomes the prefix of the finished status. For example, "Challenge" yields
        // "Challenge abgeschlossen" in the write rows. The returned bool is what awaitTask reports
        // for the runner's task.
        return awaitTask(store->runAction(label, true, std::move(operation)));
    }
    // The friend or challenge operation a table row names, on friendship "f-1" and challenge
    // "c-1" ("leave" hands in the challenge as joined).
    TorvaneStore::Operation operation(const QString &name) const
    {
        // Captured as a raw pointer so each lambda can be copied. The lambdas are valid only while
        // the fixture's feature lives.
        CommunityFeature *target = feature.get();
        Challenge challenge;
        challenge.id = QStringLiteral("c-1");
        // "join" and "leave" call the same toggle, and the joined flag alone decides direction.
        // False sends POST to .../c-1/join and true sends DELETE to the same path, per
        // addWriteRows.
        challenge.joined = name == u"leave";
        FriendChallengeRequest request;
        request.title = QStringLiteral("Lauf");
        // Two ids, so requestForms can check that friend_ids arrives in this order.
        request.friendIDs = {QStringLiteral("a"), QStringLiteral("b")};
        const QMap<QString, TorvaneStore::Operation> operations{
            {QStringLiteral("invite"), [=] { return target->inviteFriend(QStringLiteral("Luchs")); }},
            {QStringLiteral("accept"), [=] { return target->acceptFriendRequest(QStringLiteral("f-1")); }},
            {QStringLiteral("remove"), [=] { return target->removeFriend(QStringLiteral("f-1")); }},
            {QStringLiteral("join"), [=] { return target->toggleChallengeParticipation(challenge); }},
            {QStringLiteral("leave"), [=] { return target->toggleChallengeParticipation(challenge); }},
            {QStringLiteral("challenge"), [=] { return target->createFriendChallenge(request); }},
        };
        // QMap::value gives a default-constructed Operation for a name not in the table; the rows
        // use only these six keys.
        return operations.value(name);
    }
    std::unique_ptr<CommunityFeature> feature;
};

} // namespace

// The friend, challenge, group and leaderboard operations against the fake server.
class TestCommunityOperations : public QObject
{
    Q_OBJECT

private slots:
    // Sets German as the default locale, so the status texts match the German wording. Under this
    // locale, challengeFormAfterSending expects the target text "12,5" to come out as 12.5.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // Every friend and challenge write: its request, the runner's finished text, and what the
    // status keeps when only the reload after the write fails (none: the failure is silent).
    static void addWriteRows()
    {
        // "operation" keys into Fixture::operation; "method" and "path" are the one request
        // expected; "label" goes to the runner; "status" is the text after full success; "kept" is
        // the status prefix expected when only the reload fails. For invite, "kept" says
        // "gesendet" where "status" says "abgeschlossen".
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("kept");
        QTest::newRow("invite") << "invite" << QByteArray("POST") << "api/v1/friends" << "Freundschaftsanfrage"
                                << "Freundschaftsanfrage abgeschlossen" << "Freundschaftsanfrage gesendet";
        QTest::newRow("accept") << "accept" << QByteArray("POST") << "api/v1/friends/f-1/accept" << "Freundschaft"
                                << "Freundschaft abgeschlossen" << "Freundschaft abgeschlossen";
        QTest::newRow("remove") << "remove" << QByteArray("DELETE") << "api/v1/friends/f-1" << "Freundschaft"
                                << "Freundschaft abgeschlossen" << "Freundschaft abgeschlossen";
        QTest::newRow("join challenge") << "join" << QByteArray("POST") << "api/v1/challenges/c-1/join" << "Challenge"
                                        << "Challenge abgeschlossen" << "Challenge abgeschlossen";
        QTest::newRow("leave challenge") << "leave" << QByteArray("DELETE") << "api/v1/challenges/c-1/join" << "Challenge"
                                         << "Challenge abgeschlossen" << "Challenge abgeschlossen";
        // This row leaves "kept" empty. writeSurvivesFailedReload then expects the plain success
        // status and no error message for it.
        QTest::newRow("friend challenge") << "challenge" << QByteArray("POST") << "api/v1/challenges/friends"
                                          << "Freundes-Challenge" << "Freundes-Challenge abgeschlossen" << QString();
    }
    void requestForms_data() { addWriteRows(); }
    // For every write row, checks one request to the expected route, the runner's status, and that
    // the reload replaced the stored overview. It also checks each write's body: the alias for
    // invite, friend ids and dates for the friend challenge, and nothing at all for the rest.
    void requestForms()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, label);
        Fixture f;
        // A 200 answer with an empty object is enough for each write route in the rows.
        f.server.on(method, path, FakeAnswer::json(200, "{}"));
        // Registered for every row so the friend-challenge write gets a Challenge it can decode.
        f.server.on("POST", QStringLiteral("api/v1/challenges/friends"), jsonAnswer(Challenge{}));
        f.server.on("GET", communityPath, jsonAnswer(overviewWithChallenge(QStringLiteral("c-1"), QStringLiteral("neu"))));
        QVERIFY(f.run(label, f.operation(operation)));

        const auto sent = f.server.requestsTo(method, path);
        QCOMPARE(sent.size(), 1);
        QTEST(f.store->status(), "status");
        // Only the reload's answer carries the title "neu", so this proves the overview was read
        // again after the write.
        QCOMPARE(f.store->community()->challenges.front().title, QStringLiteral("neu"));
        if (operation == u"invite")
            QCOMPARE(bodyOf(sent.first()), QJsonObject({{QStringLiteral("alias"), QStringLiteral("Luchs")}}));
        if (operation == u"challenge") {
            const QJsonObject body = bodyOf(sent.first());
            // The ids arrive in the order the request listed them, a then b.
            QCOMPARE(body.value(QStringLiteral("friend_ids")).toVariant().toStringList(), QStringList({"a", "b"}));
            // Only the presence of both date fields is checked, not their values.
            QVERIFY(body.contains(QStringLiteral("starts_at")) && body.contains(QStringLiteral("ends_at")));
        }
        // These four writes carry their ids in the path alone, so their bodies must be empty.
        if (operation == u"accept" || operation == u"remove" || operation == u"join" || operation == u"leave")
            QVERIFY(sent.first().body.isEmpty());
    }

    // A write the server took stays a success when only the reload fails, and nothing sends it again.
    void writeSurvivesFailedReload_data() { addWriteRows(); }
    // Answers the write with 201 and the reload with 500. run must still return true, and only the
    // status text differs between the rows with and without "kept".
    void writeSurvivesFailedReload()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, label);
        QFETCH(QString, kept);
        Fixture f;
        f.server.on(method, path, FakeAnswer::json(201, "{}"));
        f.server.on("POST", QStringLiteral("api/v1/challenges/friends"), jsonAnswer(Challenge{}));
        f.server.on("GET", communityPath, FakeAnswer::json(500, R"({"detail":"kaputt"})"));

        // The write is reported as done even though the overview reload failed.
        QVERIFY(f.run(label, f.operation(operation)));

        // An empty "kept" value means the failed reload is silent: the success status stays and no
        // error message is set.
        if (kept.isEmpty()) {
            QTEST(f.store->status(), "status");
            QVERIFY(!f.store->errorMessage());
        } else {
            QVERIFY2(f.store->status().startsWith(kept + QStringLiteral(" · Liste nicht aktualisiert: ")),
                     qPrintable(f.store->status()));
            QVERIFY(f.store->errorMessage().has_value());
        }
        // Pulling to refresh afterwards reads again and writes nothing.
        f.serveRefresh();
        // Refreshes with a 20-second wait, longer than the default used elsewhere.
        awaitTask(f.store->refreshData(), std::chrono::seconds(20));
        // After the refresh the write route still has exactly one request, so neither the failed
        // reload nor the refresh sends the write again.
        QCOMPARE(f.requestCount(method, path), 1);
    }

    // With the reload failing, the challenge from the POST answer is put into the held overview.
    // Before: [old "Alt", new "veraltet"]. After: [new "Neu", old]. The stale entry with the same
    // id is replaced rather than kept beside it, so the size stays 2 and the created one comes
    // first.
    void friendChallengeInsertsWhenReloadFails()
    {
        Fixture f;
        CommunityOverview held = overviewWithChallenge(QStringLiteral("old"), QStringLiteral("Alt"));
        Challenge stale;
        stale.id = QStringLiteral("new");
        stale.title = QStringLiteral("veraltet");
        held.challenges.push_back(stale);
        f.store->setCommunity(held);
        Challenge created;
        created.id = QStringLiteral("new");
        created.title = QStringLiteral("Neu");
        f.server.on("POST", QStringLiteral("api/v1/challenges/friends"), jsonAnswer(created));
        f.server.on("GET", communityPath, FakeAnswer::json(503, "{}"));
        CommunityFeature *feature = f.feature.get();

        // An empty request is enough here; the server's answer decides what is inserted.
        QVERIFY(f.run(QStringLiteral("Freundes-Challenge"), [=] { return feature->createFriendChallenge({}); }));

        // Same as the friend-challenge row: a failed reload leaves the plain success status.
        QCOMPARE(f.store->status(), QStringLiteral("Freundes-Challenge abgeschlossen"));
        const auto &challenges = f.store->community()->challenges;
        QCOMPARE(challenges.size(), size_t(2));
        QCOMPARE(challenges[0].title, QStringLiteral("Neu"));
        QCOMPARE(challenges[1].id, QStringLiteral("old"));
    }

    // A reload that answers after the user signed out never shows the old user's overview.
    void reloadAfterSignOutIsDropped()
    {
        // The write succeeds at once, but the overview reload answers late.
        Fixture f;
        f.server.on("POST", QStringLiteral("api/v1/friends/f-1/accept"), FakeAnswer::json(200, "{}"));
        f.server.on("GET", communityPath, jsonAnswer(overviewWithChallenge(QStringLiteral("c"), QStringLiteral("x"))).after(lateAnswer));
        // Called directly rather than through the runner, so the test can reset the session while
        // the task is still pending.
        auto work = f.feature->acceptFriendRequest(QStringLiteral("f-1"));
        // Waits until the reload has reached the server, so the reset falls between sending and
        // answering.
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", communityPath) == 1; }));
        f.store->resetSessionState();
        awaitTask(std::move(work));
        // The late overview is not stored, since the session it belonged to has ended.
        QVERIFY(!f.store->community());
    }

    // The creation answer carries joinCode and joinUrl, while the list and the detail answers
    // carry neither. The detail must keep the code after the create and again after a later
    // loadGroupDetail.
    void createGroupKeepsCodeFromCreation()
    {
        Fixture f;
        HealthGroup created = group(QStringLiteral("g-1"));
        created.joinCode = QStringLiteral("CODE-AAAA-BBBB-CCCC");
        created.joinUrl = QStringLiteral("https://brevaro.example/groups/join#CODE-AAAA-BBBB-CCCC");
        f.server.on("POST", groupsPath, jsonAnswer(created));
        // The list answer contains g-1 once. The size check below shows the created group is not
        // added a second time.
        f.server.on("GET", groupsPath, jsonAnswer(GroupsEnvelope{{group(QStringLiteral("g-1"))}, true, true}));
        f.server.on("GET", QStringLiteral("api/v1/groups/g-1"), jsonAnswer(HealthGroupDetail{group(QStringLiteral("g-1")), {}}));
        CommunityFeature *feature = f.feature.get();

        QVERIFY(f.run(QStringLiteral("Gruppe erstellen"), [=] { return feature->createGroup(QStringLiteral("Lauftreff")); }));

        QCOMPARE(bodyOf(f.server.requestsTo("POST", groupsPath).first()),
                 QJsonObject({{QStringLiteral("name"), QStringLiteral("Lauftreff")}}));
        // The status differs by operation: creation points to the member list and the invite code,
        // while joinAndRenew expects a text without the code.
        QCOMPARE(f.store->status(), QStringLiteral("Gruppe erstellt · antippen, um Mitglieder und Einladungscode zu sehen"));
        QCOMPARE(f.feature->groupDetail(QStringLiteral("g-1"))->group.joinCode, created.joinCode);
        QCOMPARE(f.feature->groups()->groups.size(), size_t(1));

        // A later reload without a code keeps the one known.
        awaitTask(f.feature->loadGroupDetail(QStringLiteral("g-1")));
        QCOMPARE(f.feature->groupDetail(QStringLiteral("g-1"))->group.joinUrl, created.joinUrl);
    }

    // Joining sends the code as join_code. The detail fetch after the join fails with 500, yet the
    // join still succeeds and no detail is stored for g-2. Renewing then posts "{}" and stores the
    // new code in the detail. The groups list is read only once across both operations.
    void joinAndRenew()
    {
        Fixture f;
        f.server.on("POST", QStringLiteral("api/v1/groups/join"), jsonAnswer(group(QStringLiteral("g-2"))));
        f.server.on("GET", groupsPath, jsonAnswer(GroupsEnvelope{{group(QStringLiteral("g-2"))}, true, false}));
        f.server.on("GET", QStringLiteral("api/v1/groups/g-2"), FakeAnswer::json(500, "{}"));
        CommunityFeature *feature = f.feature.get();
        QVERIFY(f.run(QStringLiteral("Gruppe beitreten"), [=] { return feature->joinGroup(QStringLiteral("CODE")); }));
        QCOMPARE(bodyOf(f.server.requestsTo("POST", QStringLiteral("api/v1/groups/join")).first()),
                 QJsonObject({{QStringLiteral("join_code"), QStringLiteral("CODE")}}));
        QCOMPARE(f.store->status(), QStringLiteral("Gruppe beigetreten · antippen, um die Mitglieder zu sehen"));
        // A failed detail load after a successful join leaves no detail entry rather than a
        // partial one.
        QVERIFY(!f.feature->groupDetail(QStringLiteral("g-2")));

        HealthGroup renewed = group(QStringLiteral("g-2"));
        renewed.joinCode = QStringLiteral("NEW-CODE");
        f.server.on("POST", QStringLiteral("api/v1/groups/g-2/join-code"), jsonAnswer(renewed));
        f.server.on("GET", QStringLiteral("api/v1/groups/g-2"), jsonAnswer(HealthGroupDetail{group(QStringLiteral("g-2")), {}}));
        QVERIFY(f.run(QStringLiteral("Einladungscode"), [=] { return feature->renewGroupJoinCode(QStringLiteral("g-2")); }));
        // The body is the literal "{}", not empty, unlike the friend and challenge writes in
        // requestForms.
        QCOMPARE(f.server.requestsTo("POST", QStringLiteral("api/v1/groups/g-2/join-code")).first().body, QByteArray("{}"));
        QCOMPARE(f.store->status(), QStringLiteral("Neuer Einladungscode erstellt"));
        QCOMPARE(f.feature->groupDetail(QStringLiteral("g-2"))->group.joinCode, renewed.joinCode);
        // The one list read came from the join, so renewing the code does not reload the list.
        QCOMPARE(f.requestCount("GET", groupsPath), 1);
    }

    // The membership has ended: a failed reload after it is no failure of the leave.
    void leaveSurvivesFailedReload_data()
    {
        // The three rows cover both reloads working and either one failing; no row makes both
        // fail.
        QTest::addColumn<bool>("groupsFail");
        QTest::addColumn<bool>("fitnessFails");
        QTest::newRow("both reloads") << false << false;
        QTest::newRow("groups reload fails") << true << false;
        QTest::newRow("fitness reload fails") << false << true;
    }
    // Starts with groups g-1 and g-2 and the leaderboard on g-1 for "year", then leaves g-1. In
    // every row, g-1 disappears from the list, the leaderboard group is cleared, one more fitness
    // request goes out for "year" without group_id, and DELETE is sent once. Only the status
    // differs.
    void leaveSurvivesFailedReload()
    {
        QFETCH(bool, groupsFail);
        QFETCH(bool, fitnessFails);
        Fixture f;
        f.feature->setGroups(GroupsEnvelope{{group(QStringLiteral("g-1")), group(QStringLiteral("g-2"))}, true, true});
        f.server.on("GET", fitnessPath, jsonAnswer(fitnessFor(QStringLiteral("group"))));
        // Selects g-1 first, so the leave has a chosen leaderboard group to clear.
        awaitTask(f.feature->selectLeaderboard(QStringLiteral("g-1"), QStringLiteral("year")));
        // Counted after the selection, so the comparison below counts only the reload caused by
        // the leave.
        const qsizetype fitnessBefore = f.server.requestsTo("GET", fitnessPath).size();
        f.server.on("DELETE", QStringLiteral("api/v1/groups/g-1/membership"), FakeAnswer::json(204, ""));
        f.server.on("GET", groupsPath, groupsFail ? FakeAnswer::json(500, "{}")
                                                 : jsonAnswer(GroupsEnvelope{{group(QStringLiteral("g-2"))}, true, true}));
        f.server.on("GET", fitnessPath, fitnessFails ? FakeAnswer::json(500, "{}") : jsonAnswer(fitnessFor(QStringLiteral("global"))));
        CommunityFeature *feature = f.feature.get();

        QVERIFY(f.run(QStringLiteral("Gruppe verlassen"), [=] { return feature->leaveGroup(QStringLiteral("g-1")); }));

        // Holds even when the groups reload fails, so the feature drops the left group from its
        // list on its own.
        QCOMPARE(f.feature->groups()->groups.size(), size_t(1));
        QCOMPARE(f.feature->groups()->groups.front().id, QStringLiteral("g-2"));
        QVERIFY(!f.feature->leaderboardGroupID());
        const auto fitness = f.server.requestsTo("GET", fitnessPath);
        QCOMPARE(fitness.size(), fitnessBefore + 1);
        // A query of only "period=year" shows the leaderboard moved back to global and kept the
        // period.
        QCOMPARE(fitness.last().query, QStringLiteral("period=year"));
        if (groupsFail || fitnessFails)
            QVERIFY(f.store->status().startsWith(QStringLiteral("Gruppe verlassen · Liste nicht aktualisiert: ")));
        else
            QCOMPARE(f.store->status(), QStringLiteral("Gruppe verlassen"));
        QCOMPARE(f.requestCount("DELETE", QStringLiteral("api/v1/groups/g-1/membership")), 1);
    }

    // The answer is delayed 200 ms, so the second load starts while the first is in flight. Both
    // tasks complete on one shared request. Awaiting the second task first shows it does not
    // depend on the first being awaited.
    void detailLoadOncePerGroup()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("api/v1/groups/g-1"),
                    jsonAnswer(HealthGroupDetail{group(QStringLiteral("g-1")), {}}).after(std::chrono::milliseconds(200)));
        auto first = f.feature->loadGroupDetail(QStringLiteral("g-1"));
        auto second = f.feature->loadGroupDetail(QStringLiteral("g-1"));
        // While the request is open, the id is in the loading set; once both loads finish, the set
        // is empty.
        QVERIFY(f.feature->groupDetailLoadingIDs().contains(QStringLiteral("g-1")));
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        QCOMPARE(f.requestCount("GET", QStringLiteral("api/v1/groups/g-1")), 1);
        QVERIFY(f.feature->groupDetail(QStringLiteral("g-1")));
        QVERIFY(f.feature->groupDetailLoadingIDs().isEmpty());
    }

    // A failed detail load stores a message under the group's id and leaves the store's status at
    // "Bereit". Detail failures never show in the global status.
    void detailLoadFailures()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("api/v1/groups/g-1"), FakeAnswer::json(500, "{}"));
        awaitTask(f.feature->loadGroupDetail(QStringLiteral("g-1")));
        QCOMPARE(f.feature->groupDetailErrors().value(QStringLiteral("g-1")),
                 QStringLiteral("Mitglieder konnten nicht geladen werden. Prüfe die Verbindung und versuche es erneut."));
        QCOMPARE(f.store->status(), QStringLiteral("Bereit"));

        // Failing after sign-out: no error is kept, and the id leaves the loading set.
        f.server.on("GET", QStringLiteral("api/v1/groups/g-2"), FakeAnswer::json(500, "{}").after(lateAnswer));
        auto late = f.feature->loadGroupDetail(QStringLiteral("g-2"));
        // Waits until the request is sent before resetting the session, so the failure arrives
        // after sign-out.
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", QStringLiteral("api/v1/groups/g-2")) == 1; }));
        f.store->resetSessionState();
        awaitTask(std::move(late));
        // The late failure records no error, and its id still leaves the loading set.
        QVERIFY(f.feature->groupDetailErrors().isEmpty());
        QVERIFY(f.feature->groupDetailLoadingIDs().isEmpty());
    }

    // Selecting a group and a period sends "period=...&group_id=...", in that order. It stores the
    // period in the settings key and leaves no active data load behind.
    void selectionKeepsPeriodSetting()
    {
        Fixture f;
        f.server.on("GET", fitnessPath, jsonAnswer(fitnessFor(QStringLiteral("group"))));
        awaitTask(f.feature->selectLeaderboard(QStringLiteral("g-1"), QStringLiteral("week")));
        QCOMPARE(f.server.requestsTo("GET", fitnessPath).first().query, QStringLiteral("period=week&group_id=g-1"));
        QCOMPARE(f.settings->value(QStringLiteral("brevaro-leaderboard-period")).toString(), QStringLiteral("week"));
        QCOMPARE(f.store->fitness()->scope, QStringLiteral("group"));
        QVERIFY(f.store->activeDataLoads().isEmpty());
        // Outside the four periods: stored and sent, and ignored at the next start.
        awaitTask(f.feature->selectLeaderboard(std::nullopt, QStringLiteral("decade")));
        QCOMPARE(f.server.requestsTo("GET", fitnessPath).last().query, QStringLiteral("period=decade"));
        f.restartFeature();
        QCOMPARE(f.feature->leaderboardPeriod(), QStringLiteral("month"));
    }

    void storedLeaderboardPeriod_data()
    {
        // No stored value and an unknown value both fall back to "month". "week" and "lifetime"
        // are taken as stored.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QVariant() << "month";
        QTest::newRow("week") << QVariant(QStringLiteral("week")) << "week";
        QTest::newRow("lifetime") << QVariant(QStringLiteral("lifetime")) << "lifetime";
        QTest::newRow("unknown") << QVariant(QStringLiteral("day")) << "month";
    }
    void storedLeaderboardPeriod()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        Fixture f;
        if (stored.isValid())
            f.settings->setValue(QStringLiteral("brevaro-leaderboard-period"), stored);
        // The setting is written before the restart, so the new feature reads it when it is built.
        f.restartFeature();
        QCOMPARE(f.feature->leaderboardPeriod(), expected);
        // The store's own loads of the overview ask for the same leaderboard.
        QCOMPARE(f.store->leaderboardQuery(), (LeaderboardQuery{expected, std::nullopt}));
    }

    // A sign-out forgets the chosen group; the period is the device's and stays.
    void sessionEndForgetsTheGroup()
    {
        // resetSessionState keeps the period and clears the group, in the feature and in the
        // store's query alike. Destroying the feature resets the store's query to its default, so
        // the feature is what supplies that query.
        Fixture f;
        f.server.on("GET", fitnessPath, jsonAnswer(fitnessFor(QStringLiteral("group"))));
        awaitTask(f.feature->selectLeaderboard(QStringLiteral("g-1"), QStringLiteral("year")));
        QCOMPARE(f.store->leaderboardQuery(), (LeaderboardQuery{QStringLiteral("year"), QStringLiteral("g-1")}));
        f.store->resetSessionState();
        QCOMPARE(f.feature->leaderboardPeriod(), QStringLiteral("year"));
        QVERIFY(!f.feature->leaderboardGroupID());
        QCOMPARE(f.store->leaderboardQuery(), (LeaderboardQuery{QStringLiteral("year"), std::nullopt}));
        f.feature.reset();
        QCOMPARE(f.store->leaderboardQuery(), LeaderboardQuery{});
    }

    // The groups list is the ended session's: a sign-out leaves none.
    void sessionEndForgetsTheGroups()
    {
        // The spy is attached after setGroups, so only the reset's emission is counted. Exactly
        // one groupsChanged must fire as the list becomes empty.
        Fixture f;
        f.feature->setGroups(GroupsEnvelope{{group(QStringLiteral("g-1"))}, true, true});
        QSignalSpy changed(f.feature.get(), &CommunityFeature::groupsChanged);
        f.store->resetSessionState();
        QVERIFY(!f.feature->groups());
        QCOMPARE(changed.size(), 1);
    }

    // Month → year → week: the year answer is dropped whenever it comes; A → B → A takes both A answers.
    void staleAnswersDropped()
    {
        // Answers for fitnessPath are handed out in order. The "year" answer is delayed 400 ms,
        // and "week" is sent after it, answers first, and wins. The late "year" answer must not
        // overwrite it.
        Fixture f;
        f.server.on("GET", fitnessPath, QList<FakeAnswer>{jsonAnswer(fitnessFor(QStringLiteral("year"))).after(std::chrono::milliseconds(400)),
                                                          jsonAnswer(fitnessFor(QStringLiteral("week")))});
        auto year = f.feature->selectLeaderboard(std::nullopt, QStringLiteral("year"));
        // Waits until the year request has been received before sending the week one, so the
        // requests match the answer list in order.
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("GET", fitnessPath) == 1; }));
        auto week = f.feature->selectLeaderboard(std::nullopt, QStringLiteral("week"));
        awaitTask(std::move(week));
        awaitTask(std::move(year));
        QCOMPARE(f.store->fitness()->scope, QStringLiteral("week"));
        QCOMPARE(f.feature->leaderboardPeriod(), QStringLiteral("week"));
    }

    // A picker change sends exactly one request, and the store's answer does not start another.
    void pickerChangeSendsOneRequest()
    {
        // Building the page sends nothing. Choosing scope 1 sends one request for group g-1 with
        // the default "month". Choosing a period sends one more and keeps the group. Choosing the
        // same scope again sends nothing.
        Fixture f;
        f.feature->setGroups(GroupsEnvelope{{group(QStringLiteral("g-1"))}, true, true});
        f.server.on("GET", fitnessPath, jsonAnswer(fitnessFor(QStringLiteral("group"))));
        FitnessViewModel page(*f.store, *f.feature);
        QCOMPARE(f.requestCount("GET", fitnessPath), 0);
        QCOMPARE(page.selectedPeriod(), QStringLiteral("month"));

        page.chooseScope(1);
        QVERIFY(QTest::qWaitFor([&] { return f.store->activeDataLoads().isEmpty() && f.store->fitness(); }));
        // The extra 100 ms gives any follow-up load a chance to start before counting, so a second
        // request would be caught.
        QTest::qWait(100);
        QCOMPARE(f.requestCount("GET", fitnessPath), 1);
        QCOMPARE(f.server.requestsTo("GET", fitnessPath).first().query, QStringLiteral("period=month&group_id=g-1"));

        page.choosePeriod(0);
        QVERIFY(QTest::qWaitFor([&] { return f.store->activeDataLoads().isEmpty(); }));
        QTest::qWait(100);
        QCOMPARE(f.requestCount("GET", fitnessPath), 2);
        QCOMPARE(page.selectedGroupID(), QStringLiteral("g-1"));
        page.chooseScope(1);
        // Checked at once after choosing the scope that is already selected.
        QCOMPARE(f.requestCount("GET", fitnessPath), 2);
    }

    // A stored week when the tab opens moves the picker, which loads once.
    void tabOpeningTakesStoredSelection()
    {
        // A stored "week" is read by the restarted feature. The new page picks it up and loads
        // exactly once, with no group_id.
        Fixture f;
        f.settings->setValue(QStringLiteral("brevaro-leaderboard-period"), QStringLiteral("week"));
        f.restartFeature();
        f.server.on("GET", fitnessPath, jsonAnswer(fitnessFor(QStringLiteral("global"))));
        FitnessViewModel page(*f.store, *f.feature);
        QCOMPARE(page.selectedPeriod(), QStringLiteral("week"));
        QVERIFY(QTest::qWaitFor([&] { return f.store->activeDataLoads().isEmpty() && f.store->fitness(); }));
        QCOMPARE(f.requestCount("GET", fitnessPath), 1);
        QCOMPARE(f.server.requestsTo("GET", fitnessPath).first().query, QStringLiteral("period=week"));
    }

    // The alias goes without its blanks, and the field is empty before the server answers.
    void friendRequestFromTheScreen()
    {
        // A blank alias cannot be sent: sendFriendRequest does nothing and the field keeps its
        // blanks. A padded alias is sent trimmed, and the field is cleared before the delayed
        // answer arrives. In a demo session sending is blocked and the field is kept, so the route
        // sees only the one request.
        Fixture f;
        f.server.on("POST", QStringLiteral("api/v1/friends"), FakeAnswer::json(201, "{}").after(std::chrono::milliseconds(100)));
        f.server.on("GET", communityPath, jsonAnswer(CommunityOverview{}));
        CommunityViewModel page(*f.store, *f.feature);
        page.setAlias(QStringLiteral("   "));
        QVERIFY(!page.canSendFriendRequest());
        page.sendFriendRequest();
        QCOMPARE(page.alias(), QStringLiteral("   "));
        page.setAlias(QStringLiteral("  Luchs \n"));
        page.sendFriendRequest();
        // Cleared right after sending, while the 100 ms answer is still pending.
        QCOMPARE(page.alias(), QString());
        QVERIFY(QTest::qWaitFor([&] { return !f.store->isBusy(); }));
        QCOMPARE(bodyOf(f.server.requestsTo("POST", QStringLiteral("api/v1/friends")).first()),
                 QJsonObject({{QStringLiteral("alias"), QStringLiteral("Luchs")}}));
        f.store->setIsDemoSession(true);
        page.setAlias(QStringLiteral("Otter"));
        QVERIFY(!page.canSendFriendRequest());
        page.sendFriendRequest();
        QCOMPARE(page.alias(), QStringLiteral("Otter"));
        QCOMPARE(f.requestCount("POST", QStringLiteral("api/v1/friends")), 1);
    }

    // A sent challenge empties title, description and friends; metric, target and days stay.
    void challengeFormAfterSending()
    {
        // Fills in the whole form and sends it. The title goes out trimmed, metric 1 as
        // "training_minutes" with unit "Min.", and "12,5" as 12.5. Friends are selected in the
        // order f-2, f-1 but sent as f-1, f-2. After success the creator closes, title,
        // description and selected friends are cleared, and metric, target and days stay.
        Fixture f;
        CommunityOverview overview;
        overview.friends = {Friend{QStringLiteral("f-2"), QStringLiteral("Otter"), QStringLiteral("incoming"),
                                   QStringLiteral("accepted"), false},
                            Friend{QStringLiteral("f-1"), QStringLiteral("Luchs"), QStringLiteral("outgoing"),
                                   QStringLiteral("accepted"), true}};
        f.store->setCommunity(overview);
        f.server.on("POST", QStringLiteral("api/v1/challenges/friends"), jsonAnswer(Challenge{}));
        f.server.on("GET", communityPath, jsonAnswer(overview));
        CommunityViewModel page(*f.store, *f.feature);
        QVERIFY(page.canOpenChallengeCreator());
        page.toggleChallengeCreator();
        page.setChallengeTitle(QStringLiteral(" Duell "));
        page.setChallengeDescription(QStringLiteral("Wer zuerst?"));
        page.chooseMetric(1);
        page.setChallengeTargetText(QStringLiteral("12,5"));
        page.setChallengeDays(10);
        page.setFriendSelected(QStringLiteral("f-2"), true);
        page.setFriendSelected(QStringLiteral("f-1"), true);

        QVERIFY(awaitTask(page.sendFriendChallengeNow()));

        const QJsonObject body = bodyOf(f.server.requestsTo("POST", QStringLiteral("api/v1/challenges/friends")).first());
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("Duell"));
        QCOMPARE(body.value(QStringLiteral("unit")).toString(), QStringLiteral("Min."));
        QCOMPARE(body.value(QStringLiteral("metric")).toString(), QStringLiteral("training_minutes"));
        QCOMPARE(body.value(QStringLiteral("target")).toDouble(), 12.5);
        QCOMPARE(body.value(QStringLiteral("friend_ids")).toVariant().toStringList(), QStringList({"f-1", "f-2"}));
        QVERIFY(!page.showChallengeCreator());
        QCOMPARE(page.challengeTitle(), QString());
        QCOMPARE(page.challengeDescription(), QString());
        QVERIFY(page.selectedFriendIDs().isEmpty());
        QCOMPARE(page.challengeMetricIndex(), 1);
        QCOMPARE(page.challengeTarget(), 12.5);
        QCOMPARE(page.challengeDays(), 10);

        // A failing check keeps everything and shows the message.
        page.setChallengeTitle(QStringLiteral("Nochmal"));
        // The friend selection was emptied by the earlier send, so the check fails before any
        // request and the new title stays.
        QVERIFY(!awaitTask(page.sendFriendChallengeNow()));
        QCOMPARE(page.challengeValidationMessage(), QStringLiteral("Bitte wähle mindestens einen bestätigten Freund aus."));
        QCOMPARE(page.challengeTitle(), QStringLiteral("Nochmal"));
    }

    // A code of blanks keeps the button enabled, but nothing is sent and the blanks stay.
    // The join field through the page: a refused code stays to be corrected, with the reason.
    void joinCodeAnswers_data()
    {
        // The code is sent trimmed in every row. A 404 shows the server's detail text, while a 500
        // shows APIClient::statusMessage(500) instead. Only a successful join clears the field; a
        // refused code stays as typed, blanks included.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("joined") << 200 << "Gruppe beigetreten · antippen, um die Mitglieder zu sehen" << "";
        QTest::newRow("unknown code") << 404 << "Dieser Einladungscode ist ungültig." << " ABC-123 ";
        QTest::newRow("server fault") << 500 << APIClient::statusMessage(500) << " ABC-123 ";
    }
    void joinCodeAnswers()
    {
        QFETCH(int, answer);
        QFETCH(QString, status);
        QFETCH(QString, fieldAfter);
        Fixture f;
        // Starts from an empty groups list before the page is built.
        f.feature->setGroups(GroupsEnvelope{{}, true, false});
        f.server.on("POST", QStringLiteral("api/v1/groups/join"),
                    answer == 200 ? jsonAnswer(group(QStringLiteral("g-2")))
                                  : FakeAnswer::json(answer, R"({"detail":"Dieser Einladungscode ist ungültig."})"));
        f.server.on("GET", groupsPath, jsonAnswer(GroupsEnvelope{{group(QStringLiteral("g-2"))}, true, false}));
        f.server.on("GET", QStringLiteral("api/v1/groups/g-2"), jsonAnswer(HealthGroupDetail{group(QStringLiteral("g-2")), {}}));
        CommunityViewModel page(*f.store, *f.feature);
        page.setJoinCode(QStringLiteral(" ABC-123 "));
        QCOMPARE(awaitTask(page.joinGroupNow()), answer == 200);
        QCOMPARE(bodyOf(f.server.requestsTo("POST", QStringLiteral("api/v1/groups/join")).first()),
                 QJsonObject({{QStringLiteral("join_code"), QStringLiteral("ABC-123")}}));
        QCOMPARE(f.store->status(), status);
        QCOMPARE(page.joinCode(), fieldAfter);
    }

    void joinCodeOfBlanks()
    {
        Fixture f;
        // With this envelope, the page shows groups but not the create-group entry.
        f.feature->setGroups(GroupsEnvelope{{}, true, false});
        CommunityViewModel page(*f.store, *f.feature);
        QVERIFY(page.showsGroups());
        QVERIFY(!page.showsCreateGroup());
        page.setJoinCode(QStringLiteral("   "));
        // The button stays enabled for a code of blanks. joinGroup then sends no request and
        // leaves the field as it is.
        QVERIFY(page.canJoinGroup());
        page.joinGroup();
        QCOMPARE(page.joinCode(), QStringLiteral("   "));
        QVERIFY(f.server.requests().empty());
    }

    // The group page closes when the leave succeeded and stays when it failed.
    void groupPageClosesOnlyAfterLeaving()
    {
        // For a member of a group with five members, leaving is allowed and the owner note and
        // invite are hidden. The first DELETE answers 409 and the second 204, so the page must
        // stay open after the refused leave and close after the accepted one.
        Fixture f;
        HealthGroup member = group(QStringLiteral("g-1"));
        member.role = QStringLiteral("member");
        member.memberCount = 5;
        f.feature->setGroups(GroupsEnvelope{{member}, true, true});
        f.server.on("GET", QStringLiteral("api/v1/groups/g-1"), jsonAnswer(HealthGroupDetail{member, {}}));
        f.server.on("DELETE", QStringLiteral("api/v1/groups/g-1/membership"),
                    QList<FakeAnswer>{FakeAnswer::json(409, R"({"detail":"Nein"})"), FakeAnswer::json(204, "")});
        f.server.on("GET", groupsPath, jsonAnswer(GroupsEnvelope{{}, true, true}));
        f.server.on("GET", fitnessPath, jsonAnswer(fitnessFor(QStringLiteral("global"))));
        GroupDetailViewModel page(*f.store, *f.feature, member);
        QVERIFY(page.canLeave());
        QVERIFY(!page.showsOwnerNote());
        QVERIFY(!page.showsInvite());
        QSignalSpy closed(&page, &GroupDetailViewModel::closeRequested);
        page.leave();
        // Waits for the first DELETE to finish and the runner to go idle. The extra 50 ms lets a
        // wrong closeRequested arrive before counting.
        QVERIFY(QTest::qWaitFor([&] { return f.requestCount("DELETE", QStringLiteral("api/v1/groups/g-1/membership")) == 1 && !f.store->isBusy(); }));
        QTest::qWait(50);
        QCOMPARE(closed.size(), 0);
        page.leave();
        // The second leave gets the 204 answer, so closeRequested fires and the status shows the
        // plain success text.
        QVERIFY(closed.wait());
        QCOMPARE(f.store->status(), QStringLiteral("Gruppe verlassen"));
    }

    void invitationSharing()
    {
        // The group's name contains "&". The mail link must carry it encoded as %26 inside the
        // body value, so the name cannot start a new query field.
        Fixture f;
        HealthGroup owned = group(QStringLiteral("g-1"), QStringLiteral("Lauf & Co"));
        owned.joinCode = QStringLiteral("CODE-1");
        owned.joinUrl = QStringLiteral("https://brevaro.example/groups/join#CODE-1");
        GroupDetailViewModel page(*f.store, *f.feature, owned);
        QUrl opened;
        // The opener is injected, so the test captures the mailto URL instead of opening it; it
        // returns true as though opening worked.
        page.setUrlOpener([&](const QUrl &url) {
            opened = url;
            return true;
        });
        QVERIFY(page.showsInvite());
        page.copyInvitation();
        // Copying the invitation sets a confirmation text on the page.
        QCOMPARE(page.shareConfirmation(), QStringLiteral("Einladung kopiert"));
        page.mailInvitation();
        QCOMPARE(opened.scheme(), QStringLiteral("mailto"));
        // The body is one encoded query item: the group's name cannot add fields of its own.
        QVERIFY(opened.toEncoded().contains("&body=Tritt%20meiner%20Brevaro-Gruppe%20%E2%80%9ELauf%20%26%20Co%E2%80%9C%20bei"));
    }

    // Joining through an invitation link opens the joined group on the community tab.
    void invitationLandsOnGroup()
    {
        Fixture f;
        // The test connects the session's invitation signal to the feature itself, so a joined
        // invitation reaches showJoinedGroup.
        QObject::connect(f.session.get(), &SessionManager::groupInvitationJoined, f.feature.get(),
                         &CommunityFeature::showJoinedGroup);
        f.server.on("POST", QStringLiteral("api/v1/groups/join"), jsonAnswer(group(QStringLiteral("g-7"), QStringLiteral("Alster"))));
        f.server.on("GET", groupsPath, jsonAnswer(GroupsEnvelope{{group(QStringLiteral("g-7"), QStringLiteral("Alster"))}, true, true}));
        f.server.on("GET", QStringLiteral("api/v1/groups/g-7"), jsonAnswer(HealthGroupDetail{group(QStringLiteral("g-7"), QStringLiteral("Alster")), {}}));
        QUrl link;
        link.setScheme(QStringLiteral("https"));
        // The link uses the fake server's host with the join path, and the code goes in the
        // fragment.
        link.setHost(f.server.baseUrl().host());
        link.setPath(QStringLiteral("/groups/join"));
        link.setFragment(QStringLiteral("ALSTER-SCHWIMM-2026-QX"));

        // Handling the link joins the group through the POST route. The feature then holds the
        // group to show.
        awaitTask(f.session->handleGroupInvitationURL(link));
        QVERIFY(f.feature->hasGroupToShow());
        // Building the community page takes the pending group: the page opens its detail, and
        // hasGroupToShow turns false.
        CommunityViewModel page(*f.store, *f.feature);
        QVERIFY(page.groupDetail());
        QCOMPARE(page.groupDetail()->title(), QStringLiteral("Alster"));
        QVERIFY(!f.feature->hasGroupToShow());
        // The detail then loads from the g-7 route until its member state reads "members".
        QVERIFY(QTest::qWaitFor([&] { return !page.groupDetail()->loading(); }));
        QCOMPARE(page.groupDetail()->membersState(), QStringLiteral("members"));
    }
};

// Entry point from support/TestMain.h, given this test class.
BREVARO_TEST_MAIN(TestCommunityOperations)

} // namespace brevaro::test

#include "tst_communityoperations.moc"
