#pragma once

#include "community/CommunityRows.h"
#include "model/CommunityRecords.h"
#include "model/FitnessRecords.h"
#include "model/GroupRecords.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The texts, tables and checks of the community and fitness screens; pure functions.
namespace brevaro::community {

// ---- friends ------------------------------------------------------------------------------------
// A friendship's row: tagged "Freund" when confirmed, else "Eingehend" or "Gesendet" by its
// direction; "Annehmen" for every incoming one, confirmed or not; "Entfernen" for a confirmed
// friendship, "Löschen" for a request.
FriendRow friendRow(const Friend &f);

// ---- friend challenge form ---------------------------------------------------------------------
struct ChallengeMetric
{
    const char16_t *key;
    const char16_t *label;
    const char16_t *unit;
};
// The metrics the form offers, in picker order.
const std::vector<ChallengeMetric> &challengeMetrics();
// The unit sent for a metric key; "Schritte" for a key outside the table.
QString challengeMetricUnit(const QString &key);

struct ChallengeDraft
{
    QString title;
    QString description;
    QString metric = QStringLiteral("workout_count");
    double target = 10.0;
    int days = 30;
    QSet<QString> selectedFriendIDs;
};
// The ids of the overview's confirmed friends that are ticked, without duplicates, ascending.
std::vector<QString> selectedConfirmedFriendIDs(const std::optional<CommunityOverview> &community,
                                                const QSet<QString> &selected);
// The request, or the message of the first check that fails (title, target, friends, duration).
std::variant<FriendChallengeRequest, QString> buildFriendChallenge(const ChallengeDraft &draft,
                                                                   const std::optional<CommunityOverview> &community,
                                                                   const QDateTime &now);

// ---- challenge rows ----------------------------------------------------------------------------
// The title, with " · ✦" for a challenge the coach made.
QString challengeTitle(const Challenge &challenge);
// A friend challenge the signed-in user created: "Erstellt" instead of a button.
bool createdByUser(const Challenge &challenge, const std::optional<QString> &userID);
// "Verlassen", "Annehmen" or "Teilnehmen".
QString challengeButtonTitle(const Challenge &challenge);
// What a challenge row shows instead of its button: "Erstellt" for the user's own friend
// challenge, "Beendet" once its end has passed; empty while the button applies.
QString challengeStateText(const Challenge &challenge, const std::optional<QString> &userID, const QDateTime &now);
// "Von …" for a friend challenge with a creator alias, else empty.
QString challengeCreatorLine(const Challenge &challenge);
QString challengeProgressLine(const Challenge &challenge);
// "Endet " and the end as abbreviated date with short time, in the local zone.
QString challengeEndLine(const Challenge &challenge);

// ---- achievements and badges -------------------------------------------------------------------
QString cadenceBadgeLabel(const std::optional<QString> &cadence);
QString badgeMetricUnit(const std::optional<QString> &metric);
// The emblem's two colours for its metric.
std::pair<QColor, QColor> emblemColors(const QString &metric);
// The glyph of a server-sent symbol name through the fixed symbol table; a medal for any name
// the table does not know. The name is never used for anything else.
QString emblemGlyph(const QString &symbol);
// "Gewonnen · 1. Platz" or "Platz r von n".
QString achievementResultLine(const Achievement &achievement);
// "Gewinner: …", or empty without a label.
QString achievementWinnerLine(const Achievement &achievement);
// "♛" for rank 1, else "r.".
QString rankingPlace(const ChallengeRankingEntry &entry);
// The goal bar's filled share in [0, 1].
double badgeGoalFraction(const Badge &badge);
QString badgeGoalProgressLine(const Badge &badge);
// The abbreviated date without time.
QString abbreviatedDate(const QDateTime &at);

// ---- groups -----------------------------------------------------------------------------------
// "4 Mitglieder · Private Gruppe".
QString groupRowDetail(const HealthGroup &group);
QString groupRoleLabel(const HealthGroup &group);
// The text shared with an invitation: the link when the group has one, else its code.
QString groupInvitationText(const HealthGroup &group);
QString groupLeaveMessage(const HealthGroup &group);
// An owner may leave only as the group's last member.
bool ownerMustTransfer(const HealthGroup &group);

// ---- fitness ----------------------------------------------------------------------------------
struct LeaderboardPeriod
{
    const char16_t *label;
    const char16_t *key;
};
const std::vector<LeaderboardPeriod> &leaderboardPeriods();
QString leaderboardWindowLabel(qint64 days);
QString vo2maxMethodLabel(const QString &source);
QColor vo2maxBandColor(const std::optional<QString> &band);
// The caption of the VO2max tile.
QString vo2maxCaption(const FitnessSnapshot &mine);
QString fitnessAgeCaption(const FitnessSnapshot &mine);
// A whole number, or "–" when absent.
QString wholeOrDash(const std::optional<qint64> &value);
// One fraction digit in the current locale, or "–" when absent.
QString oneDecimalOrDash(const std::optional<double> &value);
// "Fitnessalter 38 · VO₂max 46,5 geschätzt".
QString fitnessRowDetail(const FitnessSnapshot &row);
// The alias, with " · Du" for the signed-in user.
QString leaderboardAlias(const QString &alias, bool isCurrentUser);

} // namespace brevaro::community
