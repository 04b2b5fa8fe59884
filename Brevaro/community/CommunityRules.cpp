/*
 * Turns community, challenge, achievement, group and fitness records into the German texts,
 * colours and checks the screens show; each function takes its record and returns a value without
 * touching shared state. The only shared data are the fixed colours in the anonymous namespace and
 * the function-local static tables of challenge metrics, badge units and leaderboard periods,
 * which are built on first call and returned by reference. buildFriendChallenge is the one
 * multi-step check. It runs its checks in a fixed order and returns only the first failure's
 * message, so the form shows one message at a time.
 */
#include "community/CommunityRules.h"

#include "model/Iso8601.h"
#include "model/TextLiterals.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/Symbols.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace brevaro::community {
namespace {

// The platform's named colours as the original screens use them.
const QColor systemBlue(0x00, 0x7a, 0xff);
const QColor systemCyan(0x32, 0xad, 0xe6);
const QColor systemIndigo(0x58, 0x56, 0xd6);
const QColor systemOrange(0xff, 0x95, 0x00);
const QColor systemPink(0xff, 0x2d, 0x55);
const QColor systemYellow(0xff, 0xcc, 0x00);
const QColor systemTeal(0x30, 0xb0, 0xc7);
const QColor systemRed(0xff, 0x3b, 0x30);

// Builds a colour from channel fractions between 0 and 1 rather than from 0 to 255 integers.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

} // namespace

FriendRow friendRow(const Friend &f)
{
    // Confirmation is tested first, so a confirmed friendship reads "Freund" whatever its
    // direction; only pending requests are split by isIncoming.
    const QString tag = f.isConfirmed()  ? QStringLiteral("Freund")
                        : f.isIncoming() ? QStringLiteral("Eingehend")
                                         : QStringLiteral("Gesendet");
    const QString removeTitle = f.isConfirmed() ? QStringLiteral("Entfernen") : QStringLiteral("Löschen");
    // canAccept is isIncoming unchanged, so the accept button's visibility does not depend on
    // whether the friendship is already confirmed.
    return {f.id, f.alias, tag, f.isIncoming(), removeTitle};
}

const std::vector<ChallengeMetric> &challengeMetrics()
{
    // Built once on first call. The entries point at string literals with static storage, so they
    // stay valid for the program's whole run and callers may keep the returned reference.
    static const std::vector<ChallengeMetric> metrics{
        {u"workout_count", u"Workouts", u"Workouts"},
        {u"training_minutes", u"Trainingsminuten", u"Min."},
        {u"steps", u"Schritte", u"Schritte"},
    };
    return metrics;
}

QString challengeMetricUnit(const QString &key)
{
    // Linear search over the three entries. A key outside the table yields "Schritte", the same
    // unit the steps metric has.
    for (const ChallengeMetric &metric : challengeMetrics()) {
        if (key == QStringView(metric.key))
            return text(metric.unit);
    }
    return QStringLiteral("Schritte");
}

std::vector<QString> selectedConfirmedFriendIDs(const std::optional<CommunityOverview> &community,
                                                const QSet<QString> &selected)
{
    std::vector<QString> ids;
    if (!community)
        return ids;
    // Walks the overview's friends, not the ticked set, so a ticked id that belongs to a pending
    // request or to no friend at all is dropped. With no overview the result is empty.
    for (const Friend &f : community->friends) {
        if (f.isConfirmed() && selected.contains(f.id))
            ids.push_back(f.id);
    }
    // Sort followed by unique removes ids repeated in the overview. It also gives the request an
    // order that does not depend on the set's hash order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::variant<FriendChallengeRequest, QString> buildFriendChallenge(const ChallengeDraft &draft,
                                                                   const std::optional<CommunityOverview> &community,
                                                                   const QDateTime &now)
{
    const QString title = draft.title.trimmed();
    if (title.isEmpty())
        return QStringLiteral("Bitte gib der Challenge einen Titel.");
    // isfinite also rejects the NaN that the view model stores for target text that is no number.
    // Zero and negative targets fail on the second test.
    if (!std::isfinite(draft.target) || draft.target <= 0)
        return QStringLiteral("Das Ziel muss größer als null sein.");
    std::vector<QString> friendIDs = selectedConfirmedFriendIDs(community, draft.selectedFriendIDs);
    if (friendIDs.empty())
        return QStringLiteral("Bitte wähle mindestens einen bestätigten Freund aus.");
    // The end is computed before the range check so that its validity can be tested in the same
    // condition. For example, now at 12:00 with 30 days gives an end at 12:00 thirty calendar days
    // later, while 0 or 366 days fail.
    const QDateTime end = now.addDays(draft.days);
    if (draft.days < 1 || draft.days > 365 || !end.isValid())
        return QStringLiteral("Die gewählte Dauer ist ungültig.");

    FriendChallengeRequest request;
    request.title = title;
    request.description = draft.description.trimmed();
    request.metric = draft.metric;
    request.target = draft.target;
    // The unit is derived from the metric instead of being kept in the draft, so it always follows
    // the chosen metric; an unknown metric sends "Schritte".
    request.unit = challengeMetricUnit(draft.metric);
    // Start and end both come from the same now, so the window spans exactly draft.days days.
    request.startsAt = fromQDateTime(now);
    request.endsAt = fromQDateTime(end);
    request.friendIDs = std::move(friendIDs);
    return request;
}

QString challengeTitle(const Challenge &challenge)
{
    return challenge.aiGenerated ? challenge.title + QStringLiteral(" · ✦") : challenge.title;
}

bool createdByUser(const Challenge &challenge, const std::optional<QString> &userID)
{
    return challenge.kind == u"friend" && userID && challenge.createdBy == *userID;
}

QString challengeStateText(const Challenge &challenge, const std::optional<QString> &userID, const QDateTime &now)
{
    // Ownership is checked first, so the user's own friend challenge still reads "Erstellt" after
    // it has ended. An end equal to now already counts as over.
    if (createdByUser(challenge, userID))
        return QStringLiteral("Erstellt");
    // Over is over: nobody joins or leaves a challenge whose end has passed.
    if (toQDateTime(challenge.endsAt) <= now)
        return QStringLiteral("Beendet");
    return {};
}

QString challengeButtonTitle(const Challenge &challenge)
{
    // Having joined wins over a pending invite, so a joined invitee is offered "Verlassen".
    if (challenge.joined)
        return QStringLiteral("Verlassen");
    return challenge.inviteStatus == u"pending" ? QStringLiteral("Annehmen") : QStringLiteral("Teilnehmen");
}

QString challengeCreatorLine(const Challenge &challenge)
{
    if (challenge.kind != u"friend" || challenge.creatorAlias.isEmpty())
        return {};
    return QStringLiteral("Von ") + challenge.creatorAlias;
}

QString challengeProgressLine(const Challenge &challenge)
{
    // Both sides are formatted with the challenge's own unit, for example progress 4 and target 10
    // joined by " / ".
    return formatValue(challenge.progress, challenge.unit) + QStringLiteral(" / ")
        + formatValue(challenge.target, challenge.unit);
}

QString challengeEndLine(const Challenge &challenge)
{
    const QDateTime end = toQDateTime(challenge.endsAt).toLocalTime();
    return QStringLiteral("Endet ") + formatDateTime(end, DateStyle::Abbreviated, TimeStyle::Shortened);
}

QString cadenceBadgeLabel(const std::optional<QString> &cadence)
{
    // Any cadence other than exactly "weekly" or "monthly", absent included, is labelled as a
    // lasting badge.
    if (cadence == u"weekly")
        return QStringLiteral("WOCHEN-BADGE");
    if (cadence == u"monthly")
        return QStringLiteral("MONATS-BADGE");
    return QStringLiteral("DAUER-BADGE");
}

QString badgeMetricUnit(const std::optional<QString> &metric)
{
    static const std::vector<std::pair<QString, QString>> units{
        {QStringLiteral("workout_count"), QStringLiteral("Workouts")},
        {QStringLiteral("training_minutes"), QStringLiteral("Min.")},
        {QStringLiteral("distance_km"), QStringLiteral("km")},
        {QStringLiteral("steps"), QStringLiteral("Schritte")},
        {QStringLiteral("sleep_nights"), QStringLiteral("Nächte")},
    };
    // A metric that is absent or not in the table gives an empty unit, which formatValue then
    // receives as is.
    for (const auto &[key, unit] : units) {
        if (metric == key)
            return unit;
    }
    return {};
}

std::pair<QColor, QColor> emblemColors(const QString &metric)
{
    // Matched on exact metric keys. Any other key, including the "challenge" fallback the view
    // model puts in for achievements without a metric, gets the accent green and teal pair.
    if (metric == u"steps")
        return {rgb(0.18, 0.75, 0.49), rgb(0.05, 0.36, 0.28)};
    if (metric == u"distance_km")
        return {systemCyan, systemBlue};
    if (metric == u"sleep_nights")
        return {systemIndigo, rgb(0.35, 0.18, 0.65)};
    if (metric == u"training_minutes")
        return {systemOrange, systemPink};
    if (metric == u"workout_count")
        return {systemYellow, systemOrange};
    return {AppColors::accentGreen(), systemTeal};
}

QString emblemGlyph(const QString &symbol)
{
    const QString glyph = symbolGlyph(symbol);
    // When the table gives an empty glyph for the name, the medal glyph is looked up instead.
    return glyph.isEmpty() ? symbolGlyph(u"medal") : glyph;
}

QString achievementResultLine(const Achievement &achievement)
{
    if (achievement.winner)
        return QStringLiteral("Gewonnen · 1. Platz");
    // A missing rank or participant count shows as 0. Rank 3 among 12 reads "Platz 3 von 12", and
    // with both missing it reads "Platz 0 von 0".
    return QStringLiteral("Platz %1 von %2").arg(achievement.rank.value_or(0)).arg(achievement.participantCount.value_or(0));
}

QString achievementWinnerLine(const Achievement &achievement)
{
    if (!achievement.winnerLabel || achievement.winnerLabel->isEmpty())
        return {};
    return QStringLiteral("Gewinner: ") + *achievement.winnerLabel;
}

QString rankingPlace(const ChallengeRankingEntry &entry)
{
    // Only a rank of exactly 1 gets the crown; rank 2 reads "2.".
    return entry.rank == 1 ? QStringLiteral("♛") : QString::number(entry.rank) + u'.';
}

double badgeGoalFraction(const Badge &badge)
{
    const double progress = badge.progress.value_or(0);
    // The share is computed only when the target is at least 1; otherwise the progress itself is
    // taken as the share. Progress 3 of target 10 gives 0.3. With no target, progress 0.4 gives
    // 0.4, and the clamp caps progress 7 at 1.
    const double fraction = badge.target && *badge.target >= 1 ? progress / *badge.target : progress;
    return std::clamp(fraction, 0.0, 1.0);
}

QString badgeGoalProgressLine(const Badge &badge)
{
    const QString unit = badgeMetricUnit(badge.metric);
    return formatValue(badge.progress.value_or(0), unit) + QStringLiteral(" / ") + formatValue(badge.target.value_or(0), unit);
}

QString abbreviatedDate(const QDateTime &at)
{
    return formatDate(at.toLocalTime().date(), DateStyle::Abbreviated);
}

QString groupRowDetail(const HealthGroup &group)
{
    // The singular is used only for exactly one member, so zero reads "0 Mitglieder".
    return QString::number(group.memberCount) + u' '
        + (group.memberCount == 1 ? QStringLiteral("Mitglied") : QStringLiteral("Mitglieder")) + QStringLiteral(" · ")
        + (group.isCustom() ? QStringLiteral("Private Gruppe") : QStringLiteral("Automatische Gruppe"));
}

QString groupRoleLabel(const HealthGroup &group)
{
    return group.isOwner() ? QStringLiteral("Eigentümer:in") : QStringLiteral("Mitglied");
}

QString groupInvitationText(const HealthGroup &group)
{
    // The link is used when present, then the code. With neither, the text ends right after "bei:
    // ".
    return QStringLiteral("Tritt meiner Brevaro-Gruppe „") + group.name + QStringLiteral("“ bei: ")
        + group.joinUrl.value_or(group.joinCode.value_or(QString()));
}

QString groupLeaveMessage(const HealthGroup &group)
{
    return QStringLiteral("Du verlässt „") + group.name
        + QStringLiteral("“ und siehst anschließend weder Mitglieder noch Gruppenrangliste.");
}

bool ownerMustTransfer(const HealthGroup &group)
{
    // A sole owner may leave directly. With two or more members, ownership must be handed over
    // first.
    return group.isOwner() && group.memberCount > 1;
}

const std::vector<LeaderboardPeriod> &leaderboardPeriods()
{
    // Each entry pairs the picker label with the key sent for that period, in picker order.
    static const std::vector<LeaderboardPeriod> periods{
        {u"Woche", u"week"}, {u"Monat", u"month"}, {u"Jahr", u"year"}, {u"Gesamt", u"lifetime"}};
    return periods;
}

QString leaderboardWindowLabel(qint64 days)
{
    // Any window longer than 36499 days reads as the whole period; 30 days reads "Letzte 30 Tage".
    if (days > 36499)
        return QStringLiteral("Gesamter Zeitraum");
    return QStringLiteral("Letzte %1 Tage").arg(days);
}

QString vo2maxMethodLabel(const QString &source)
{
    if (source == u"estimated_multi_source")
        return QStringLiteral("Mehrquellen-Schätzung");
    if (source == u"estimated_running_performance")
        return QStringLiteral("aus Laufleistung geschätzt");
    if (source == u"estimated_cycling_power")
        return QStringLiteral("aus Radleistung geschätzt");
    if (source == u"estimated_heart_rate_ratio")
        return QStringLiteral("aus Herzfrequenzverhältnis geschätzt");
    return QStringLiteral("geschätzt");
}

QColor vo2maxBandColor(const std::optional<QString> &band)
{
    if (band == u"blue")
        return systemBlue;
    if (band == u"yellow")
        return systemYellow;
    if (band == u"red")
        return systemRed;
    return AppColors::accentGreen();
}

QString vo2maxCaption(const FitnessSnapshot &mine)
{
    // A measured value shows its raw source string unchanged. Only estimates get a translated
    // method label, prefixed with "vorläufig · " while the data is provisional.
    if (!mine.vo2maxEstimated)
        return mine.vo2maxSource;
    const QString method = vo2maxMethodLabel(mine.vo2maxSource);
    return mine.dataProvisional ? QStringLiteral("vorläufig · ") + method : method;
}

QString fitnessAgeCaption(const FitnessSnapshot &mine)
{
    return mine.dataProvisional ? QStringLiteral("vorläufig · scorebasiert") : QStringLiteral("Jahre · scorebasiert");
}

QString wholeOrDash(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("–");
}

QString oneDecimalOrDash(const std::optional<double> &value)
{
    // The default QLocale is used, so 46.5 reads "46,5" when the default locale is German.
    return value ? QLocale().toString(*value, 'f', 1) : QStringLiteral("–");
}

QString fitnessRowDetail(const FitnessSnapshot &row)
{
    return QStringLiteral("Fitnessalter ") + wholeOrDash(row.fitnessAge) + QStringLiteral(" · VO₂max ")
        + oneDecimalOrDash(row.vo2max) + (row.vo2maxEstimated ? QStringLiteral(" geschätzt") : QString());
}

QString leaderboardAlias(const QString &alias, bool isCurrentUser)
{
    return isCurrentUser ? alias + QStringLiteral(" · Du") : alias;
}

} // namespace brevaro::community
