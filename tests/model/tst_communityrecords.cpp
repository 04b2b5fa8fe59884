/*
 * Checks that the community records read from and write to JSON in the shapes these bodies use. A
 * helper splices fixture strings into one overview body. The data functions feed rows of reader,
 * input, expected body and expected error text to the shared row checkers from RecordTables.h. The
 * error rows show that one bad element fails the whole overview, and that the message names the
 * path through member names and list indices. Separate slots cover key uniqueness when writing,
 * case-sensitive friend status and ranking identity.
 */
#include "RecordTables.h"

#include "model/CommunityRecords.h"
#include "model/Iso8601.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QTest>

namespace brevaro::test {

namespace {

const QByteArray preferences =
    R"({"theme":"dark","notify_friend_training":true,"notify_leaderboard_leader_changed":false})";
const QByteArray friendEntry =
    R"({"id":"f1","alias":"Läuferin","direction":"incoming","status":"pending","is_requester":false})";
const QByteArray challenge =
    R"({"id":"c1","title":"Mai-Schritte","description":"","metric":"steps","target":100000,
        "unit":"Schritte","starts_at":"2024-05-01T00:00:00Z","ends_at":"2024-05-31T00:00:00Z",
        "enabled":true,"joined":false,"progress":1234.5,"progress_rate":0.012345,"kind":"friend",
        "created_by":"u1","creator_alias":"Fuchs","invite_status":"pending","ai_generated":true})";
const QByteArray badge =
    R"({"key":"b1","title":"Frühaufsteher","detail":"d","symbol":"sunrise","unlocked":true,
        "unlocked_at":"2024-05-01T06:00:00Z","metric":"steps","target":10000,"progress":10000,
        "ai_generated":false,"starts_at":"2024-04-29T00:00:00Z","ends_at":"2024-05-06T00:00:00Z",
        "cadence":"weekly","period_key":"2024-W18"})";
// Carries only the badge keys that the reads below accept as enough; the period, cadence and
// progress keys are left out.
const QByteArray bareBadge =
    R"({"key":"b2","title":"t","detail":"d","symbol":"star","unlocked":false})";
const QByteArray achievement =
    R"({"id":"a1","kind":"challenge","reference_key":"c0","title":"t","detail":"d","symbol":"trophy",
        "metric":"distance_km","progress":42.2,"target":40,"unit":"km","rank":1,"participant_count":3,
        "winner":true,"winner_label":"Fuchs","cadence":"monthly","earned_at":"2024-04-30T20:00:00Z",
        "ranking":[{"rank":1,"alias":"Fuchs","progress":42.2,"winner":true,"is_current_user":true}]})";
const QByteArray bareAchievement =
    R"({"id":"a2","kind":"badge","reference_key":"b1","title":"t","detail":"d","symbol":"star",
        "winner":false,"earned_at":"2024-04-30T20:00:00Z"})";

// Builds an overview body with preferences first. The lists fragment must be empty or start with a
// comma, so overview("") yields an object that holds only preferences.
QByteArray overview(const QByteArray &lists)
{
    return R"({"preferences":)" + preferences + lists + "}";
}

// Expected re-encoding when the lists are absent or null: each list comes back as an empty array
// rather than being dropped.
const QByteArray noLists = overview(R"(,"friends":[],"challenges":[],"badges":[],"achievements":[])");

// The start carries 750 ms and the end is the start plus seven days. The encode row expects
// 06:30:00Z and 2024-05-08T06:30:00Z, so the fraction is dropped on writing. The dereference
// relies on the literal parsing.
FriendChallengeRequest friendChallenge()
{
    FriendChallengeRequest request;
    request.title = "Wochenende";
    request.description = "";
    request.metric = "workout_count";
    request.target = 3;
    request.unit = "Workouts";
    request.startsAt = *parseIso8601(std::string_view{"2024-05-01T06:30:00.750Z"});
    request.endsAt = request.startsAt + std::chrono::days{7};
    request.friendIDs = {"f1", "f2"};
    return request;
}

} // namespace

class TestCommunityRecords : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    // Runs the shared row checker once for each row that decode_data adds.
    void decode() { checkReadRow(); }
    void encode_data();
    void encode() { checkWriteRow(); }
    void friendChallengeKeysOnce();
    void friendStatus_data();
    void friendStatus();
    void rankingIdentity();
};

void TestCommunityRecords::decode_data()
{
    addReadColumns();
    const RecordReader reader = readerOf<CommunityOverview>();

    // Both badges and both achievements sit in one list each, so the full and bare forms are read
    // side by side.
    QTest::newRow("every list filled")
        << reader
        << overview(",\"friends\":[" + friendEntry + "],\"challenges\":[" + challenge + "],\"badges\":["
                    + badge + "," + bareBadge + "],\"achievements\":[" + achievement + "," + bareAchievement + "]")
        << QByteArray() << "";
    QTest::newRow("lists missing") << reader << overview("") << noLists << "";
    QTest::newRow("lists null")
        << reader << overview(R"(,"friends":null,"challenges":null,"badges":null,"achievements":null)")
        << noLists << "";
    // Without preferences the read fails; list keys alone are not enough.
    QTest::newRow("without preferences") << reader << R"({"friends":[]})"_ba << QByteArray()
                                         << "Feld preferences fehlt";
    QTest::newRow("preferences null") << reader << R"({"preferences":null})"_ba << QByteArray()
                                      << "Wert preferences fehlt";
    QTest::newRow("friends not a list") << reader << overview(R"(,"friends":{})") << QByteArray()
                                        << "Falscher Datentyp bei friends";
    // Removing one required key from the only challenge fails the whole overview. The path uses
    // the member name aiGenerated, not the JSON key ai_generated.
    QTest::newRow("challenge without ai_generated fails the overview")
        << reader << overview(",\"challenges\":[" + QByteArray(challenge).replace(R"(,"ai_generated":true)", "") + "]")
        << QByteArray() << "Feld challenges.Index 0.aiGenerated fehlt";
    // A null cadence reads as if the key were missing, so the expected body is the bare badge with
    // the other lists written empty.
    QTest::newRow("badge cadence null reads as absent")
        << reader
        << overview(",\"badges\":[" + QByteArray(bareBadge).replace("}", R"(,"cadence":null})") + "]")
        << overview(",\"friends\":[],\"challenges\":[],\"badges\":[" + bareBadge + "],\"achievements\":[]")
        << "";
    // An explicit empty ranking array is expected to survive the round trip.
    QTest::newRow("achievement with an empty ranking keeps it")
        << reader
        << overview(",\"friends\":[],\"challenges\":[],\"badges\":[],\"achievements\":["
                    + QByteArray(bareAchievement).replace("}", R"(,"ranking":[]})") + "]")
        << QByteArray() << "";
    // A date without a time fails the ISO-8601 parse, and the message puts the field path before
    // the parser's own text.
    QTest::newRow("bad timestamp inside a list")
        << reader
        << overview(",\"challenges\":[" + QByteArray(challenge).replace("2024-05-31T00:00:00Z", "2024-05-31") + "]")
        << QByteArray() << "Ungültige Daten bei challenges.Index 0.endsAt: Ungültiges ISO-8601-Datum: 2024-05-31";

    // Challenge and UserPreferences are also read on their own, as standalone answers.
    QTest::newRow("challenge answer") << readerOf<Challenge>() << challenge << QByteArray() << "";
    QTest::newRow("preferences answer") << readerOf<UserPreferences>() << preferences << QByteArray() << "";
}

void TestCommunityRecords::encode_data()
{
    addWriteColumns();

    // Dates go out in UTC with whole seconds.
    QTest::newRow("friend challenge")
        << writerOf(friendChallenge())
        << R"({"title":"Wochenende","description":"","metric":"workout_count","target":3,"unit":"Workouts",
              "starts_at":"2024-05-01T06:30:00Z","ends_at":"2024-05-08T06:30:00Z","friend_ids":["f1","f2"]})"_ba;

    CommunityOverview empty;
    // The brace order is theme, friend-training notice, then leader-changed notice, matching the
    // keys in the expected body.
    empty.preferences = {"system", false, true};
    QTest::newRow("overview writes empty lists")
        << writerOf(empty)
        << R"({"preferences":{"theme":"system","notify_friend_training":false,
              "notify_leaderboard_leader_changed":true},"friends":[],"challenges":[],"badges":[],"achievements":[]})"_ba;
}

void TestCommunityRecords::friendChallengeKeysOnce()
{
    // Each renamed key must appear exactly once in the written body. Quoting the key keeps the
    // count from matching it inside a longer key.
    const QByteArray written = json::encode(friendChallenge());
    for (const char *key : {"\"starts_at\"", "\"ends_at\"", "\"friend_ids\""})
        QCOMPARE(written.count(key), 1);
}

void TestCommunityRecords::friendStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("accepted") << "accepted" << true;
    // The status match is case-sensitive, so "Accepted" does not confirm.
    QTest::newRow("other case") << "Accepted" << false;
    QTest::newRow("pending") << "pending" << false;
}

void TestCommunityRecords::friendStatus()
{
    QFETCH(QString, status);
    QFETCH(bool, confirmed);
    // Only the status varies between rows, so isConfirmed is shown to depend on the status alone
    // for these cases.
    QCOMPARE((Friend{"f1", "Fuchs", "outgoing", status, true}.isConfirmed()), confirmed);
}

void TestCommunityRecords::rankingIdentity()
{
    // identity joins rank and alias with a dash. The second entry differs in progress and in both
    // flags, yet yields the same identity.
    const ChallengeRankingEntry first{2, "B", 10, false, false};
    const ChallengeRankingEntry second{2, "B", 12.5, true, true};
    QCOMPARE(first.identity(), "2-B");
    QCOMPARE(second.identity(), first.identity());
}

BREVARO_TEST_APPLESS_MAIN(TestCommunityRecords)

} // namespace brevaro::test

#include "tst_communityrecords.moc"
