/*
 * Simulates the community side of the demo server for one user: friends, challenges, groups,
 * awards and fitness leaderboards. `DemoCommunity` works on a `CommunityState` owned by its
 * caller, seeding it on first use; each mutating method edits that state and then calls the
 * `changed` hook, and `serial` in the state is a single counter that numbers new friends,
 * challenges, groups and join codes alike. Badges and achievements are built once in the
 * constructor from the seeding time and kept outside the state, while `overview` merges them with
 * the current friends and challenges. Fitness boards are regenerated on every call from a seeded
 * `DemoRandom`.
 */
#include "demo-server/DemoCommunity.h"

#include "demo-server/DemoRandom.h"
#include "model/TextLiterals.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace brevaro::demo {
namespace {

constexpr std::chrono::hours day{24};

// Negative days lie in the past. The cast truncates to whole microseconds, so 18.3 days becomes 18
// days and 7.2 hours.
Timestamp daysFrom(Timestamp now, double days)
{
    return now + std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double, std::ratio<86400>>(days));
}

// Leaderboard names: adjective and animal, deterministic per index.
QString aliasAt(int index)
{
    static const std::array<const char16_t *, 10> first{u"Flinker", u"Stiller", u"Wilder", u"Frecher", u"Kühner",
                                                        u"Sanfter", u"Heller", u"Schneller", u"Zäher", u"Munterer"};
    static const std::array<const char16_t *, 8> second{u"Fuchs", u"Otter", u"Falke", u"Hirsch",
                                                        u"Biber", u"Luchs", u"Kranich", u"Dachs"};
    // The index walks the ten adjectives first and moves to the next animal every ten: 13 gives
    // adjective 3 and animal 1, "FrecherOtter". From 80 on, where the 80 combinations start to
    // repeat, the index is appended so names stay distinct: 85 gives "SanfterFuchs85".
    const auto i = std::size_t(index);
    return QString::fromUtf16(first[i % first.size()]) + QString::fromUtf16(second[(i / first.size()) % second.size()])
        + (index >= int(first.size() * second.size()) ? QString::number(index) : QString());
}

struct FriendSeed
{
    const char16_t *alias;
    const char16_t *direction;
    const char16_t *status;
};

// The order fixes the ids: the first seed becomes friend-01, the eighth friend-08.
constexpr std::array<FriendSeed, 8> friendSeeds{{
    {u"LaufLuchs", u"outgoing", u"accepted"},
    {u"Morgenrad", u"incoming", u"accepted"},
    {u"Bergziege", u"outgoing", u"accepted"},
    {u"Nordlicht", u"incoming", u"accepted"},
    {u"Kraulkönig", u"outgoing", u"accepted"},
    {u"SchrittZähler", u"incoming", u"pending"},
    {u"Wellenreiterin", u"incoming", u"pending"},
    {u"Sonnengruß", u"outgoing", u"pending"},
}};

// Builds an enabled global challenge the user has accepted; callers change kind, creator, join and
// invite state afterwards. The progress rate is progress over target and may exceed 1 (82000 of
// 70000 gives about 1.17); a target of zero or less gives 0 rather than a division.
Challenge challenge(QString id, QString title, QString description, QString metric, double target, QString unit,
                    double progress, Timestamp startsAt, Timestamp endsAt)
{
    Challenge c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.description = std::move(description);
    c.metric = std::move(metric);
    c.target = target;
    c.unit = std::move(unit);
    c.progress = progress;
    c.progressRate = target > 0 ? progress / target : 0;
    c.startsAt = startsAt;
    c.endsAt = endsAt;
    c.enabled = true;
    c.kind = QStringLiteral("global");
    c.inviteStatus = QStringLiteral("accepted");
    return c;
}

// Progress falls linearly with the rank: the autumn result with best 21.1, step 0.4 and eight rows
// ends at 18.3 on rank 8. The row at `userRank` carries the user's alias and the first row is the
// winner; a `userRank` above `count` leaves the user off the list. The other rows take
// aliasAt(rank * 7).
std::vector<ChallengeRankingEntry> ranking(int count, int userRank, double best, double step, const QString &alias)
{
    std::vector<ChallengeRankingEntry> rows;
    for (int rank = 1; rank <= count; ++rank) {
        ChallengeRankingEntry row;
        row.rank = rank;
        row.isCurrentUser = rank == userRank;
        row.alias = row.isCurrentUser ? alias : aliasAt(rank * 7);
        row.progress = best - step * (rank - 1);
        row.winner = rank == 1;
        rows.push_back(row);
    }
    return rows;
}

// A finished challenge's result; without a rank it ended without a ranking. The leaderboard
// shows `ranked` entries from `best` down in steps of `step`; the winner without a label is the user.
struct ChallengeResultSeed
{
    const char16_t *challengeID;
    const char16_t *title;
    const char16_t *detail;
    const char16_t *symbol;
    const char16_t *metric;
    const char16_t *unit;
    int rank;
    int participants;
    const char16_t *winnerLabel;
    double daysAgo;
    int ranked;
    double best;
    double step;
};

// The last seed has rank 0, so seedAwards gives it no metric, rank or ranking. Rank-1 seeds leave
// the winner label empty because the user's alias takes its place.
constexpr std::array<ChallengeResultSeed, 4> challengeResultSeeds{{
    {u"ch-autumn-half", u"Herbst-Halbmarathon", u"21,1 km in einem Lauf.", u"trophy.fill", u"distance_km", u"km", 1, 34,
     u"", 5, 8, 21.1, 0.4},
    {u"ch-october-steps", u"Oktober-Schritte", u"Die meisten Schritte im Oktober.", u"figure.walk", u"steps",
     u"Schritte", 4, 57, u"LaufLuchs", 42, 5, 412000, 9500},
    {u"ch-workout-kw44", u"Workout-Woche KW 44", u"Freundes-Challenge mit Bergziege und Nordlicht.", u"dumbbell.fill",
     u"workout_count", u"Workouts", 2, 3, u"Bergziege", 38, 3, 7, 1},
    {u"ch-september-minutes", u"Trainingsminuten September", u"Abgeschlossen ohne Wertung.", u"stopwatch", u"", u"", 0, 0,
     u"", 70, 0, 0, 0},
}};

// A negative target means the badge has no target at all; an empty metric or cadence becomes no
// value through optionalText, and `ai` sets the badge's AI flag.
struct BadgeSeed
{
    const char16_t *key;
    const char16_t *title;
    const char16_t *detail;
    const char16_t *symbol;
    const char16_t *metric;
    const char16_t *cadence;
    double target;
    double progress;
    bool unlocked;
    bool ai;
};

// Collected badges (their achievements carry them into the collection) and open goals.
constexpr std::array<BadgeSeed, 16> badgeSeeds{{
    {u"steps-week-70k", u"70.000 Schritte", u"Eine Woche mit 70.000 Schritten.", u"figure.walk", u"steps", u"weekly", 70000, 74210, true, false},
    {u"distance-month-100", u"100 km im Monat", u"Hundert Kilometer in einem Monat.", u"bicycle", u"distance_km", u"monthly", 100, 104.2, true, false},
    {u"sleep-30", u"30 erholsame Nächte", u"Dreißig Nächte mit mindestens sieben Stunden Schlaf.", u"moon.stars.fill", u"sleep_nights", u"", 30, 30, true, false},
    {u"minutes-week-150", u"150 Trainingsminuten", u"Die WHO-Empfehlung in einer Woche erfüllt.", u"flame.fill", u"training_minutes", u"weekly", 150, 162, true, false},
    {u"workouts-month-12", u"Zwölf Workouts", u"Zwölf Trainingseinheiten in einem Monat.", u"dumbbell.fill", u"workout_count", u"monthly", 12, 13, true, false},
    {u"steps-life-1m", u"Schritt-Millionär:in", u"Eine Million Schritte gesammelt.", u"figure.run", u"steps", u"", 1000000, 1000000, true, false},
    {u"hydration-week", u"Trinkroutine", u"Sieben Tage mit Trinkziel.", u"drop.triangle.fill", u"hydration", u"weekly", 7, 7, true, true},
    {u"swim-month", u"Bahnen-Sammler:in", u"Zehn Schwimmeinheiten im Monat.", u"figure.pool.swim", u"workout_count", u"monthly", 10, 10, true, false},
    {u"steps-week-open", u"Wochenziel Schritte", u"70.000 Schritte bis Sonntag.", u"figure.walk", u"steps", u"weekly", 70000, 41250, false, false},
    {u"distance-month-open", u"150 km im Dezember", u"Lauf, Rad und Schwimmen zählen zusammen.", u"bicycle", u"distance_km", u"monthly", 150, 88.4, false, false},
    {u"sleep-100-open", u"100 erholsame Nächte", u"Hundert Nächte mit mindestens sieben Stunden.", u"bed.double.fill", u"sleep_nights", u"", 100, 63, false, false},
    {u"minutes-week-open", u"180 Trainingsminuten", u"Vom Coach vorgeschlagen: drei Stunden diese Woche.", u"flame.fill", u"training_minutes", u"weekly", 180, 95, false, true},
    {u"workouts-month-open", u"Zwölf Workouts im Dezember", u"Noch fünf Einheiten bis zum Monatsende.", u"dumbbell.fill", u"workout_count", u"monthly", 12, 7, false, false},
    {u"mobility-open", u"Beweglichkeits-Serie", u"Anteil der Tage mit Dehnübungen.", u"figure.cooldown", u"mobility", u"", 0.5, 0.4, false, false},
    {u"streak-open", u"Neue Serie", u"Ein Viertel des Weges geschafft.", u"sparkles", u"steps", u"weekly", -1, 0.25, false, false},
    {u"story-alps", u"Alpenüberquerung", u"Die Story-Reise über die Alpen abgeschlossen.", u"map.fill", u"distance_km", u"", 0, 0, true, false},
}};

// An empty literal maps to no value, so an empty table entry and an absent one look the same to
// clients.
std::optional<QString> optionalText(const char16_t *value)
{
    const QString t = text(value);
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

// The period's index into the tables below; -1 for an unknown period.
int periodIndex(const QString &period)
{
    // The list order is the index: week 0, month 1, year 2, lifetime 3. indexOf returns -1 for
    // anything else, including a spelling in another case.
    static const QStringList periods{QStringLiteral("week"), QStringLiteral("month"), QStringLiteral("year"),
                                     QStringLiteral("lifetime")};
    return int(periods.indexOf(period));
}

// The friends, challenges and groups as the community starts, dated from `now`.
CommunityState seededCommunity(Timestamp now, const QString &userID, const QString &displayName, const QString &alias)
{
    CommunityState state;
    // Stored so the awards can be dated from the seeding moment, not from the time a later object
    // is built.
    state.seededAt = now;
    int index = 0;
    for (const FriendSeed &seed : friendSeeds) {
        Friend f;
        // Width 2 with fill '0' numbers the ids friend-01 to friend-08.
        f.id = QStringLiteral("friend-%1").arg(++index, 2, 10, QLatin1Char('0'));
        f.alias = text(seed.alias);
        f.direction = text(seed.direction);
        f.status = text(seed.status);
        // The requester flag follows the direction only; the status plays no part.
        f.isRequester = f.direction == u"outgoing";
        state.friends.push_back(f);
    }

    auto &challenges = state.challenges;
    // Every challenge date is relative to `now`: this one started 12 days ago and ends in 18.3
    // days.
    Challenge steps = challenge(QStringLiteral("ch-december-steps"), QStringLiteral("Dezember-Schritte"),
                                QStringLiteral("250.000 Schritte bis Monatsende – die ganze Instanz läuft mit."),
                                QStringLiteral("steps"), 250000, QStringLiteral("Schritte"), 143500, daysFrom(now, -12),
                                daysFrom(now, 18.3));
    steps.joined = true;
    challenges.push_back(steps);
    Challenge winter = challenge(QStringLiteral("ch-winter-km"), QStringLiteral("Winterkilometer"),
                                 QStringLiteral("120 km draußen, egal wie kalt."), QStringLiteral("distance_km"), 120,
                                 QStringLiteral("km"), 0, daysFrom(now, -2), daysFrom(now, 40));
    winter.aiGenerated = true;
    challenges.push_back(winter);
    Challenge own = challenge(QStringLiteral("ch-workout-week"), QStringLiteral("Workout-Woche"),
                              QStringLiteral("Fünf Einheiten in sieben Tagen."), QStringLiteral("workout_count"), 5,
                              QStringLiteral("Workouts"), 3, daysFrom(now, -3), daysFrom(now, 4));
    own.kind = QStringLiteral("friend");
    own.createdBy = userID;
    own.creatorAlias = alias;
    own.joined = true;
    challenges.push_back(own);
    Challenge duel = challenge(QStringLiteral("ch-minutes-duel"), QStringLiteral("Trainingsminuten-Duell"),
                               QStringLiteral("Wer schafft zuerst 300 Minuten?"), QStringLiteral("training_minutes"),
                               300, QStringLiteral("Min."), 0, daysFrom(now, -1), daysFrom(now, 13));
    duel.kind = QStringLiteral("friend");
    duel.createdBy = QStringLiteral("user-morgenrad");
    duel.creatorAlias = QStringLiteral("Morgenrad");
    duel.inviteStatus = QStringLiteral("pending");
    challenges.push_back(duel);
    Challenge tenK = challenge(QStringLiteral("ch-ten-thousand"), QStringLiteral("Zehntausender"),
                               QStringLiteral("Jeden Tag 10.000 Schritte, eine Woche lang."), QStringLiteral("steps"),
                               70000, QStringLiteral("Schritte"), 82000, daysFrom(now, -6), daysFrom(now, 1));
    tenK.kind = QStringLiteral("friend");
    tenK.createdBy = QStringLiteral("user-bergziege");
    tenK.creatorAlias = QStringLiteral("Bergziege");
    tenK.joined = true;
    challenges.push_back(tenK);
    Challenge autumn = challenge(QStringLiteral("ch-autumn-half"), QStringLiteral("Herbst-Halbmarathon"),
                                 QStringLiteral("21,1 km in einem Lauf."), QStringLiteral("distance_km"), 21.1,
                                 QStringLiteral("km"), 21.1, daysFrom(now, -40), daysFrom(now, -5));
    // Ended five days ago and disabled. It shares its id with the first result seed, so the
    // challenge and its achievement carry the same reference key.
    autumn.enabled = false;
    autumn.joined = true;
    challenges.push_back(autumn);

    // Groups: one the user made, one the user joined, one the server formed, and one to join by code.
    DemoGroup elbe;
    elbe.group = {QStringLiteral("grp-elbufer"), QStringLiteral("Lauftreff Elbufer"), QStringLiteral("custom"),
                  QStringLiteral("owner"), 4, daysFrom(now, -90), std::nullopt, std::nullopt};
    // The first member is the owner; joinGroup reads the first entry when it reports the caller's
    // role.
    elbe.members = {{userID, displayName, QStringLiteral("owner"), true, true},
                    {QStringLiteral("user-luchs"), QStringLiteral("Jonas Weber"), QStringLiteral("member"), false, true},
                    {QStringLiteral("user-nordlicht"), QStringLiteral("Mira Hansen"), QStringLiteral("member"), false, false},
                    {QStringLiteral("user-bergziege"), QStringLiteral("Paul Krüger"), QStringLiteral("member"), false, true}};
    elbe.pseudonyms = {{QStringLiteral("user-luchs"), QStringLiteral("LaufLuchs")},
                       {QStringLiteral("user-nordlicht"), QStringLiteral("Nordlicht")},
                       {QStringLiteral("user-bergziege"), QStringLiteral("Bergziege")}};
    state.groups.push_back(elbe);
    DemoGroup bikes;
    bikes.group = {QStringLiteral("grp-radgruppe"), QStringLiteral("Radgruppe Nord"), QStringLiteral("custom"),
                   QStringLiteral("member"), 12, daysFrom(now, -200), std::nullopt, std::nullopt};
    bikes.members.push_back({QStringLiteral("user-rad-owner"), QStringLiteral("Tobias Lenz"), QStringLiteral("owner"), false, true});
    bikes.members.push_back({userID, displayName, QStringLiteral("member"), true, true});
    // The names use aliasAt indices 1 to 28 and the pseudonyms 41 to 68, so a member's pseudonym
    // never equals their listed name. The fifth field is false for i = 0, 3, 6 and 9.
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("user-rad-%1").arg(i);
        bikes.members.push_back({id, aliasAt(i * 3 + 1), QStringLiteral("member"), false, i % 3 != 0});
        bikes.pseudonyms[id] = aliasAt(i * 3 + 41);
    }
    state.groups.push_back(bikes);
    DemoGroup age;
    // The member count is 214 while only six members are listed; the fitness boards rank only the
    // listed ones.
    age.group = {QStringLiteral("grp-age-40"), QStringLiteral("Altersgruppe 40–49"), QStringLiteral("age_group"),
                 QStringLiteral("member"), 214, daysFrom(now, -400), std::nullopt, std::nullopt};
    age.members.push_back({userID, displayName, QStringLiteral("member"), true, true});
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("user-age-%1").arg(i);
        age.members.push_back({id, aliasAt(i * 5 + 2), QStringLiteral("member"), false, i != 2});
        age.pseudonyms[id] = aliasAt(i * 5 + 42);
    }
    state.groups.push_back(age);
    DemoGroup swim;
    swim.group = {QStringLiteral("grp-alster"), QStringLiteral("Schwimmfreunde Alster"), QStringLiteral("custom"),
                  QStringLiteral("member"), 7, daysFrom(now, -30), DemoCommunity::openInvitationCode(), std::nullopt};
    swim.members.push_back({QStringLiteral("user-alster"), QStringLiteral("Lea Vogt"), QStringLiteral("owner"), false, true});
    for (int i = 0; i < 6; ++i)
        swim.members.push_back({QStringLiteral("user-alster-%1").arg(i), aliasAt(i * 11 + 4), QStringLiteral("member"), false, true});
    swim.joined = false;
    state.groups.push_back(swim);
    return state;
}

// The badges and the achievements, earned before `now`.
void seedAwards(CommunityOverview &overview, Timestamp now, const QString &alias)
{
    auto &achievements = overview.achievements;
    int index = 0;
    // Results of finished challenges.
    for (const ChallengeResultSeed &seed : challengeResultSeeds) {
        Achievement result;
        result.referenceKey = text(seed.challengeID);
        // The "a" prefix on a challenge id such as "ch-autumn-half" gives "ach-autumn-half",
        // matching the "ach-" prefix of the badge achievements below.
        result.id = QStringLiteral("a") + result.referenceKey;
        result.kind = QStringLiteral("challenge");
        result.title = text(seed.title);
        result.detail = text(seed.detail);
        result.symbol = text(seed.symbol);
        // Rank 1 shows the user's alias; any other rank shows the seed's label, which is empty for
        // the unranked result.
        result.winnerLabel = seed.rank == 1 ? alias : text(seed.winnerLabel);
        // Here `now` is the state's seeding time, so these dates stay fixed however often the
        // object is rebuilt.
        result.earnedAt = daysFrom(now, -seed.daysAgo);
        if (seed.rank > 0) {
            result.metric = text(seed.metric);
            result.unit = text(seed.unit);
            result.rank = seed.rank;
            result.participantCount = seed.participants;
            result.winner = seed.rank == 1;
            result.ranking = ranking(seed.ranked, seed.rank, seed.best, seed.step, alias);
        }
        achievements.push_back(result);
    }

    for (const BadgeSeed &seed : badgeSeeds) {
        Badge badge;
        badge.key = text(seed.key);
        badge.title = text(seed.title);
        badge.detail = text(seed.detail);
        badge.symbol = text(seed.symbol);
        badge.unlocked = seed.unlocked;
        badge.metric = optionalText(seed.metric);
        badge.cadence = optionalText(seed.cadence);
        // The streak badge with target -1 is therefore left without a target and keeps only its
        // progress of 0.25.
        if (seed.target >= 0)
            badge.target = seed.target;
        badge.progress = seed.progress;
        if (seed.ai)
            badge.aiGenerated = true;
        if (seed.unlocked)
            badge.unlockedAt = daysFrom(now, -3.0 * ++index);
        // The story badge is left out of the badge list but still becomes an achievement of kind
        // "story" below.
        if (badge.key != u"story-alps")
            overview.badges.push_back(badge);
        // Open goals appear only in the badge list; only unlocked badges become achievements.
        if (!seed.unlocked)
            continue;
        Achievement earned;
        earned.id = QStringLiteral("ach-") + badge.key;
        earned.kind = badge.key == u"story-alps" ? QStringLiteral("story") : QStringLiteral("badge");
        earned.referenceKey = badge.key;
        earned.title = badge.title;
        earned.detail = badge.detail;
        earned.symbol = badge.symbol;
        earned.metric = badge.metric;
        earned.cadence = badge.cadence;
        earned.progress = badge.progress;
        earned.target = badge.target;
        earned.earnedAt = badge.unlockedAt.value_or(daysFrom(now, -60));
        achievements.push_back(earned);
    }
}

} // namespace

// `state` belongs to the caller. When it is empty it is seeded here, and the object keeps a
// pointer into it, so the optional must stay engaged and outlive this object. Awards and the theme
// preference live only in `m_overview` and are not written back to the state.
DemoCommunity::DemoCommunity(std::optional<CommunityState> &state, Hooks hooks, QString userID, QString displayName,
                             QString alias)
    : m_hooks(std::move(hooks))
    , m_userID(std::move(userID))
    , m_displayName(std::move(displayName))
    , m_alias(std::move(alias))
{
    if (!state)
        state = seededCommunity(m_hooks.now(), m_userID, m_displayName, m_alias);
    m_state = &*state;
    m_overview.preferences.theme = QStringLiteral("system");
    seedAwards(m_overview, m_state->seededAt, m_alias);
}

// The fixed code seeded on the swim group; joinGroup with it joins that group.
QString DemoCommunity::openInvitationCode()
{
    return QStringLiteral("ALSTER-SCHWIMM-2026-QX");
}

// Awards and preferences come from construction; friends and challenges from the shared state as
// they are now.
CommunityOverview DemoCommunity::overview() const
{
    CommunityOverview overview = m_overview;
    overview.friends = m_state->friends;
    overview.challenges = m_state->challenges;
    return overview;
}

// A blank alias is rejected after trimming, but the alias is stored untrimmed. The id takes the
// next shared serial: with serial 3 it is friend-new-4.
bool DemoCommunity::inviteFriend(const QString &alias)
{
    if (alias.trimmed().isEmpty())
        return false;
    Friend f;
    f.id = QStringLiteral("friend-new-%1").arg(++m_state->serial);
    f.alias = alias;
    f.direction = QStringLiteral("outgoing");
    f.status = QStringLiteral("pending");
    f.isRequester = true;
    m_state->friends.push_back(f);
    m_hooks.changed();
    return true;
}

// Only incoming requests can be accepted; an unknown id or an outgoing one returns false without
// the hook. Accepting an already accepted request returns true and calls the hook again.
bool DemoCommunity::acceptFriend(const QString &id)
{
    auto &friends = m_state->friends;
    const auto found = std::find_if(friends.begin(), friends.end(), [&](const Friend &f) { return f.id == id; });
    if (found == friends.end() || found->direction != u"incoming")
        return false;
    found->status = QStringLiteral("accepted");
    m_hooks.changed();
    return true;
}

bool DemoCommunity::removeFriend(const QString &id)
{
    // Removes every friend with that id; the hook runs only when at least one was removed.
    if (std::erase_if(m_state->friends, [&](const Friend &f) { return f.id == id; }) == 0)
        return false;
    m_hooks.changed();
    return true;
}

bool DemoCommunity::setChallengeJoined(const QString &id, bool joined)
{
    auto &challenges = m_state->challenges;
    const auto found = std::find_if(challenges.begin(), challenges.end(), [&](const Challenge &c) { return c.id == id; });
    if (found == challenges.end())
        return false;
    found->joined = joined;
    // Joining a pending invitation accepts it; leaving keeps the invite status as it is.
    if (joined && found->inviteStatus == u"pending")
        found->inviteStatus = QStringLiteral("accepted");
    m_hooks.changed();
    return true;
}

Challenge DemoCommunity::createFriendChallenge(const FriendChallengeRequest &request)
{
    // The new challenge starts with zero progress, is created and joined by the user, and goes to
    // the front of the list; global challenges are appended at the end instead.
    Challenge c = challenge(QStringLiteral("ch-new-%1").arg(++m_state->serial), request.title, request.description,
                            request.metric, request.target, request.unit, 0, request.startsAt, request.endsAt);
    c.kind = QStringLiteral("friend");
    c.createdBy = m_userID;
    c.creatorAlias = m_alias;
    c.joined = true;
    m_state->challenges.insert(m_state->challenges.begin(), c);
    m_hooks.changed();
    return c;
}

// The caller's challenge is taken by value; only id, kind and creator are overwritten, every other
// field stays as given.
Challenge DemoCommunity::createGlobalChallenge(Challenge challenge, const QString &creatorID, const QString &creatorName)
{
    challenge.id = QStringLiteral("global-challenge-%1").arg(++m_state->serial);
    challenge.kind = QStringLiteral("global");
    challenge.createdBy = creatorID;
    challenge.creatorAlias = creatorName;
    m_state->challenges.push_back(challenge);
    m_hooks.changed();
    return challenge;
}

GroupsEnvelope DemoCommunity::groups() const
{
    GroupsEnvelope envelope;
    envelope.enabled = true;
    envelope.allowCreation = true;
    for (const DemoGroup &g : m_state->groups) {
        // Groups the user has not joined or has left are not listed.
        if (!g.joined)
            continue;
        HealthGroup listed = g.group;
        // Codes show only in the answers of creation and renewal.
        listed.joinCode.reset();
        listed.joinUrl.reset();
        envelope.groups.push_back(listed);
    }
    return envelope;
}

// The pointer points into the groups vector, so it is valid only until a group is appended there,
// as createGroup does.
DemoGroup *DemoCommunity::findGroup(const QString &id)
{
    auto &groups = m_state->groups;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const DemoGroup &g) { return g.group.id == id; });
    return found == groups.end() ? nullptr : &*found;
}

// Hashes the incremented serial's decimal digits followed by the user id with SHA-256 and keeps
// the first 20 upper-case hex characters in four blocks of five, "XXXXX-XXXXX-XXXXX-XXXXX". Each
// call advances the serial, so two calls for the same user hash different input.
QString DemoCommunity::nextCode()
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray::number(++m_state->serial) + m_userID.toUtf8(),
                                                       QCryptographicHash::Sha256);
    const QString hex = QString::fromLatin1(digest.toHex().toUpper());
    return hex.left(5) + u'-' + hex.mid(5, 5) + u'-' + hex.mid(10, 5) + u'-' + hex.mid(15, 5);
}

HealthGroup DemoCommunity::createGroup(const QString &name, const QString &origin)
{
    DemoGroup created;
    // The id uses serial + 1, the value nextCode is about to take, so the group number and its
    // code come from the same step: with serial 7 the group is grp-new-8 and its code hashes "8"
    // plus the user id.
    created.group = {QStringLiteral("grp-new-%1").arg(m_state->serial + 1), name, QStringLiteral("custom"),
                     QStringLiteral("owner"), 1, m_hooks.now(), std::nullopt, std::nullopt};
    created.members = {{m_userID, m_displayName, QStringLiteral("owner"), true, true}};
    const QString code = nextCode();
    created.group.joinCode = code;
    // Unlike the listings, this answer keeps the code and the URL built from `origin`.
    created.group.joinUrl = origin + QStringLiteral("/groups/join#") + code;
    m_state->groups.push_back(created);
    m_hooks.changed();
    return created.group;
}

// Only a group's current code matches, so a code replaced by renewJoinCode no longer joins, and
// groups without a code never match. Joining a group already joined adds no member, keeps the
// count and fires no hook. The reported role is the group's own only when the user is the first
// member, otherwise "member".
std::optional<HealthGroup> DemoCommunity::joinGroup(const QString &code)
{
    for (DemoGroup &g : m_state->groups) {
        if (g.group.joinCode != code)
            continue;
        if (!g.joined) {
            g.joined = true;
            g.group.memberCount += 1;
            g.members.push_back({m_userID, m_displayName, QStringLiteral("member"), true, true});
            m_hooks.changed();
        }
        HealthGroup joined = g.group;
        joined.role = g.members.front().id == m_userID ? g.group.role : QStringLiteral("member");
        joined.joinCode.reset();
        joined.joinUrl.reset();
        return joined;
    }
    return std::nullopt;
}

std::optional<HealthGroupDetail> DemoCommunity::group(const QString &id) const
{
    for (const DemoGroup &g : m_state->groups) {
        // Unjoined groups give no value even with a valid id, and the detail never carries the
        // code.
        if (g.group.id == id && g.joined) {
            HealthGroupDetail detail{g.group, g.members};
            detail.group.joinCode.reset();
            detail.group.joinUrl.reset();
            return detail;
        }
    }
    return std::nullopt;
}

std::optional<HealthGroup> DemoCommunity::renewJoinCode(const QString &id, const QString &origin)
{
    DemoGroup *g = findGroup(id);
    // Only the owner of a joined custom group can renew; the answer includes the new code and URL,
    // unlike the listings.
    if (!g || !g->joined || !g->group.isOwner() || !g->group.isCustom())
        return std::nullopt;
    const QString code = nextCode();
    g->group.joinCode = code;
    g->group.joinUrl = origin + QStringLiteral("/groups/join#") + code;
    m_hooks.changed();
    return g->group;
}

bool DemoCommunity::leaveGroup(const QString &id)
{
    DemoGroup *g = findGroup(id);
    if (!g || !g->joined)
        return false;
    // An owner cannot leave while others are counted as members; a sole owner can. The count is
    // clamped at 0, every entry with the user's id is removed, and the group stays in the state so
    // its code can join it again.
    if (g->group.isOwner() && g->group.memberCount > 1)
        return false;
    g->joined = false;
    g->group.memberCount = std::max<qint64>(0, g->group.memberCount - 1);
    std::erase_if(g->members, [&](const HealthGroupMember &m) { return m.id == m_userID; });
    m_hooks.changed();
    return true;
}

std::optional<FitnessOverview> DemoCommunity::fitness(const QString &period, const std::optional<QString> &groupID,
                                                      bool participates) const
{
    const int p = periodIndex(period);
    // An unknown period or a group the user has not joined gives no value.
    if (p < 0)
        return std::nullopt;
    const DemoGroup *scope = nullptr;
    if (groupID) {
        const auto found = std::find_if(m_state->groups.begin(), m_state->groups.end(),
                                        [&](const DemoGroup &g) { return g.group.id == *groupID && g.joined; });
        if (found == m_state->groups.end())
            return std::nullopt;
        scope = &*found;
    }
    // The seed combines the period index with the group's one-based position in the state, so each
    // period and group gets its own sequence. Every draw below consumes that sequence in order, so
    // reordering or adding draws changes all later values.
    DemoRandom random(0xF17 + std::uint64_t(p) * 131 + (scope ? std::uint64_t(scope - m_state->groups.data() + 1) * 7919 : 0));

    FitnessOverview overview;
    overview.formulaVersion = QStringLiteral("2026.2");
    overview.scope = scope ? QStringLiteral("group") : QStringLiteral("global");
    if (scope) {
        overview.groupId = scope->group.id;
        overview.groupName = scope->group.name;
    }
    overview.leaderboardParticipates = participates;
    overview.explanation = QStringLiteral(
        "Der Score verbindet VO₂max, Ruhepuls, Aktivität, Schlaf und Körperzusammensetzung, jeweils gewichtet und "
        "an Alter und Geschlecht angepasst. Das Fitnessalter ist das Alter, dessen Durchschnitt deinem Score "
        "entspricht.");
    overview.disclaimer = QStringLiteral(
        "Keine medizinische Diagnose. Geschätzte Werte können deutlich von Labormessungen abweichen.");

    // A group's boards rank its listed members, no one else.
    const int size = scope ? int(std::clamp<std::size_t>(scope->members.size(), 1, 50)) : 56;
    // The user's place per period index, capped by the board size: in the four-member Elbe group
    // the lifetime place 9 becomes 4. The global board has 56 places.
    const std::array<int, 4> ownRanks{5, 3, 7, 9};
    const int ownRank = std::min(size, ownRanks[std::size_t(p)]);
    const std::array<qint64, 4> ownScores{76, 73, 71, 69};

    FitnessSnapshot &mine = overview.mine;
    mine.rank = ownRank;
    // Inside a group the user appears under the display name, on the global board under the alias.
    mine.alias = scope ? m_displayName : m_alias;
    mine.isCurrentUser = true;
    mine.fitnessScore = ownScores[std::size_t(p)];
    mine.fitnessAge = 38;
    mine.vo2max = 46.46;
    mine.vo2maxSource = QStringLiteral("estimated_running_performance");
    mine.vo2maxEstimated = true;
    mine.vo2maxBand = QStringLiteral("green");
    mine.dataCoverage = 85;
    // Says only what the seeded data bears out: the resting pulse is measured every morning, the
    // VO₂max comes from running performance.
    mine.dataStatus = QStringLiteral("VO₂max aus deinen Läufen geschätzt – eine Labormessung kann abweichen.");
    mine.workoutCount30Days = 14;
    mine.weightLoss90DaysKg = 1.8;
    mine.weightLoss90DaysPercent = 2.4;
    mine.components = std::vector<FitnessComponent>{
        {QStringLiteral("vo2max"), QStringLiteral("VO₂max"), 78, 0.3, true},
        {QStringLiteral("resting_hr"), QStringLiteral("Ruhepuls"), 71.4, 0.2, true},
        {QStringLiteral("activity"), QStringLiteral("Aktivität"), 82, 0.25, true},
        {QStringLiteral("sleep"), QStringLiteral("Schlaf"), 64.5, 0.15, true},
        {QStringLiteral("body_composition"), QStringLiteral("Körperzusammensetzung"), 80, 0.1, false},
    };

    // The others in the scope: a group's members by name where they released it, else by their
    // pseudonym; the whole instance by generated pseudonyms. The board is ranked by score: the
    // user's place is `ownRank`, the scores above it higher, below it lower.
    std::vector<QString> names;
    // Other members keep their list order; a member without a pseudonym entry, such as the swim
    // group's, shows the display name even without the release.
    if (scope) {
        for (const HealthGroupMember &m : scope->members) {
            if (m.id == m_userID)
                continue;
            const auto pseudonym = scope->pseudonyms.find(m.id);
            names.push_back(m.showsLeaderboardName || pseudonym == scope->pseudonyms.end() ? m.displayName
                                                                                         : pseudonym->second);
        }
    }
    // One score per other place, size - 1 in all, built outward from the user's score so the list
    // stays descending: each place upward adds 1 + random.index(3) and is inserted at the front,
    // each place downward subtracts random.between(0.2, 1.4) and never goes below 12.
    std::vector<double> scores;
    double above = double(mine.fitnessScore);
    for (int rank = ownRank - 1; rank >= 1; --rank) {
        above += 1 + random.index(3);
        scores.insert(scores.begin(), above);
    }
    double below = double(mine.fitnessScore);
    for (int rank = ownRank + 1; rank <= size; ++rank) {
        below -= random.between(0.2, 1.4);
        scores.push_back(std::max(12.0, below));
    }
    std::size_t other = 0;
    for (int rank = 1; rank <= size; ++rank) {
        FitnessSnapshot row;
        if (rank == ownRank) {
            // Without the consent the user sees the own place, but the board does not list it.
            if (!participates)
                continue;
            row = mine;
            row.components.reset();
            row.dataStatus.reset();
        } else {
            // Once a group's names run out, and on the global board from the start, generated
            // aliases take over, offset by three per period: the first other row of the global
            // week board is aliasAt(1). Scores are truncated to whole numbers.
            row.alias = other < names.size() ? names[other] : aliasAt(int(other) + 1 + p * 3);
            row.fitnessScore = qint64(scores[other]);
            ++other;
            // Every sixth place has no fitness age, every fifth no VO₂max, and every third carries
            // an estimated VO₂max.
            if (rank % 6 != 0)
                row.fitnessAge = 24 + random.index(40);
            if (rank % 5 != 0)
                row.vo2max = random.between(32, 58);
            row.vo2maxEstimated = rank % 3 == 0;
            row.vo2maxSource = row.vo2maxEstimated ? QStringLiteral("estimated_heart_rate_ratio") : QStringLiteral("Garmin");
            row.dataCoverage = 50 + random.index(50);
        }
        // Ranks follow the row count, so skipping the user closes the gap: with place 5 and no
        // consent, the next person shows rank 5 and the board has size - 1 rows.
        row.rank = qint64(overview.fitnessLeaderboard.size()) + 1;
        overview.fitnessLeaderboard.push_back(row);
    }

    struct BoardSeed
    {
        const char16_t *key;
        const char16_t *title;
        const char16_t *unit;
        // The leader's value over a week; sums grow with the period, a weight change does not.
        double top;
        bool sums;
    };
    // The account has weighed itself (and lost weight, see `mine`): its weight board has entries.
    const std::array<BoardSeed, 4> boards{{
        {u"steps", u"Schritte", u"Schritte", 120000, true},
        {u"distance", u"Distanz", u"km", 210, true},
        {u"training_time", u"Trainingszeit", u"min", 1900, true},
        {u"weight_trend", u"Gewichtsverlauf", u"kg", 4.5, false},
    }};
    // Period lengths by period index; lifetime counts as 36500 days.
    const std::array<int, 4> days{7, 31, 365, 36500};
    // A group's boards hold its members only (the user only with the consent), each board in
    // another order; the whole instance's boards hold twenty of its people.
    const int people = scope ? int(names.size()) + (participates ? 1 : 0) : size;
    // Every board lists at most twenty people.
    const int listed = std::min(people, 20);
    std::size_t boardIndex = 0;
    for (const BoardSeed &seed : boards) {
        FitnessLeaderboard board;
        board.key = text(seed.key);
        board.title = text(seed.title);
        board.periodDays = days[std::size_t(p)];
        // Sums scale by weeks: the month steps leader gets 120000 * 31 / 7, about 531428.6, and
        // lifetime uses 400 days instead of 36500, about 6857142.9. The weight trend stays 4.5 in
        // every period.
        const double factor = seed.sums ? double(board.periodDays == 36500 ? 400 : board.periodDays) / 7.0 : 1.0;
        double value = seed.top * factor;
        // Each board starts at a different member name, so the same group shows a different order
        // per board.
        std::size_t member = boardIndex++;
        for (int rank = 1; seed.top > 0 && rank <= listed; ++rank) {
            LeaderboardEntry entry;
            entry.rank = rank;
            // With consent the user's entry sits one place below the fitness place, or on the last
            // listed place when that lies further down: on the global week board, place 5 puts the
            // entry at rank 6.
            entry.isCurrentUser = participates && rank == std::min(listed, ownRank + 1);
            if (entry.isCurrentUser)
                entry.alias = mine.alias;
            else
                entry.alias = scope ? names[member++ % names.size()] : aliasAt(rank * 2 + p);
            // Rounded to one decimal; each next value is multiplied by random.between(0.86, 0.97),
            // so the board falls from the leader.
            entry.value = std::round(value * 10) / 10;
            entry.unit = text(seed.unit);
            // Places 1, 5, 9 and so on get an activity count of 3 + random.index(20), places 2, 6,
            // 10 an empty string, the rest are left as they are; the draw happens only on the
            // first group of places.
            if (rank % 4 == 1)
                entry.secondary = QStringLiteral("%1 Aktivitäten").arg(3 + random.index(20));
            else if (rank % 4 == 2)
                entry.secondary = QString();
            board.entries.push_back(entry);
            value *= random.between(0.86, 0.97);
        }
        overview.additionalLeaderboards.push_back(board);
    }
    return overview;
}

} // namespace brevaro::demo
