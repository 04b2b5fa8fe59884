/*
 * Runs QtTest cases over the community and fitness helpers: friend rows, challenge draft checks,
 * texts for challenges, badges, achievements and groups, fitness captions, and the badge emblem
 * both as a drawn image and inside a live window. The two helpers in the anonymous namespace build
 * Friend and CommunityOverview values, and a fixed start time anchors the expected challenge end.
 * initTestCase sets the default locale before any test runs, and the expected German strings are
 * written for it. Each _data slot fills a table whose rows run through the slot of the same name
 * without that suffix. The other slots change one value step by step, and each step keeps what the
 * earlier steps set.
 */
#include "community/BadgeEmblem.h"
#include "community/CommunityRules.h"
#include "model/Iso8601.h"
#include "ui/Symbols.h"
#include "support/TestMain.h"

#include <QLocale>
#include <QQuickWindow>
#include <QTimeZone>
#include <QTest>

#include <cmath>
#include <limits>

namespace brevaro::community {

namespace {

// Builds a Friend whose alias is "Alias " followed by the id, so friendRows can expect "Alias 7"
// for id "7". The direction defaults to "outgoing" when the caller leaves it out.
Friend friendOf(const QString &id, const QString &status, const QString &direction = QStringLiteral("outgoing"))
{
    Friend f;
    f.id = id;
    f.alias = QStringLiteral("Alias ") + id;
    f.status = status;
    f.direction = direction;
    return f;
}

// Takes the list by value and moves it into the overview. Tests can therefore pass a braced list
// of friendOf results directly.
CommunityOverview overviewWith(std::vector<Friend> friends)
{
    CommunityOverview overview;
    overview.friends = std::move(friends);
    return overview;
}

// Local time in a zone that is not UTC, so defaultChallengeRequest checks that the end time is
// compared in UTC and not as local wall time.
const QDateTime start(QDate(2026, 12, 12), QTime(17, 40), QTimeZone("Europe/Berlin"));

} // namespace

// The texts, tables and checks of the community and fitness screens.
class TestCommunityRules : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Expectations such as "42,5" with a decimal comma and the
    // German labels assume this default.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // Which tag and which buttons each friendship's row shows: only the exact values "accepted"
    // and "incoming" count; the accept button follows the direction alone.
    void friendRows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("remove");
        // Read across the rows: "accepted" gives the tag Freund and the remove label Entfernen.
        // Otherwise "incoming" gives Eingehend, even for "declined", and anything else gives
        // Gesendet with Löschen.
        QTest::newRow("confirmed, incoming") << "accepted" << "incoming" << "Freund" << true << "Entfernen";
        QTest::newRow("confirmed, outgoing") << "accepted" << "outgoing" << "Freund" << false << "Entfernen";
        QTest::newRow("confirmed, no direction") << "accepted" << "" << "Freund" << false << "Entfernen";
        QTest::newRow("pending, incoming") << "pending" << "incoming" << "Eingehend" << true << "Löschen";
        QTest::newRow("pending, outgoing") << "pending" << "outgoing" << "Gesendet" << false << "Löschen";
        QTest::newRow("declined, incoming") << "declined" << "incoming" << "Eingehend" << true << "Löschen";
        QTest::newRow("no status, incoming") << "" << "incoming" << "Eingehend" << true << "Löschen";
        QTest::newRow("no status, no direction") << "" << "" << "Gesendet" << false << "Löschen";
        // Capitalised values match neither "accepted" nor "incoming", so they take the outgoing,
        // unconfirmed texts.
        QTest::newRow("other case") << "Accepted" << "Incoming" << "Gesendet" << false << "Löschen";
    }
    void friendRows()
    {
        QFETCH(QString, status);
        QFETCH(QString, direction);
        QFETCH(QString, tag);
        QFETCH(bool, accept);
        QFETCH(QString, remove);
        const Friend f = friendOf(QStringLiteral("7"), status, direction);
        // Compares the whole FriendRow at once, so a wrong id or alias fails the row just as a
        // wrong tag or button would.
        QCOMPARE(friendRow(f), (FriendRow{QStringLiteral("7"), QStringLiteral("Alias 7"), tag, accept, remove}));
    }

    void metricUnits_data()
    {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("unit");
        QTest::newRow("workouts") << "workout_count" << "Workouts";
        QTest::newRow("minutes") << "training_minutes" << "Min.";
        QTest::newRow("steps") << "steps" << "Schritte";
        // An unknown metric key falls back to the steps unit instead of an empty string.
        // badgeMetricUnit below returns empty in that case instead.
        QTest::newRow("other") << "distance_km" << "Schritte";
    }
    void metricUnits()
    {
        QFETCH(QString, metric);
        QTEST(challengeMetricUnit(metric), "unit");
    }

    void challengeChecksInOrder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("target");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("message");
        // NaN and infinity are fed as targets to show that a target must be finite as well as
        // positive.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Every field is invalid here, yet only the title message comes back, so the title is
        // checked first. A title made only of spaces and a newline counts as blank.
        QTest::newRow("blank title wins over everything") << " \n " << 0.0 << QStringList{} << 0
                                                          << "Bitte gib der Challenge einen Titel.";
        QTest::newRow("zero target") << "Lauf" << 0.0 << QStringList{"a"} << 30 << "Das Ziel muss größer als null sein.";
        QTest::newRow("negative target") << "Lauf" << -2.0 << QStringList{"a"} << 30 << "Das Ziel muss größer als null sein.";
        QTest::newRow("no number") << "Lauf" << nan << QStringList{"a"} << 30 << "Das Ziel muss größer als null sein.";
        QTest::newRow("infinite") << "Lauf" << inf << QStringList{"a"} << 30 << "Das Ziel muss größer als null sein.";
        QTest::newRow("nobody ticked") << "Lauf" << 10.0 << QStringList{} << 30
                                       << "Bitte wähle mindestens einen bestätigten Freund aus.";
        // The id exists in the overview, but its status is pending. A ticked friend counts only
        // while confirmed, which leaves nobody selected.
        QTest::newRow("ticked friend no longer confirmed") << "Lauf" << 10.0 << QStringList{"pending"} << 30
                                                           << "Bitte wähle mindestens einen bestätigten Freund aus.";
        // Zero days is rejected only after the title, target and friend checks pass. The valid row
        // below shows that 30 days is accepted.
        QTest::newRow("duration out of range") << "Lauf" << 10.0 << QStringList{"a"} << 0 << "Die gewählte Dauer ist ungültig.";
        // An empty expected message means the build must succeed and yield a request.
        QTest::newRow("valid") << "Lauf" << 10.0 << QStringList{"a"} << 30 << "";
    }
    void challengeChecksInOrder()
    {
        QFETCH(QString, title);
        QFETCH(double, target);
        QFETCH(QStringList, ticked);
        QFETCH(int, days);
        QFETCH(QString, message);
        ChallengeDraft draft;
        draft.title = title;
        draft.target = target;
        draft.days = days;
        draft.selectedFriendIDs = QSet<QString>(ticked.begin(), ticked.end());
        // One confirmed friend "a" and one pending friend "pending", shared by every row so that
        // only the ticked set changes.
        const auto overview = overviewWith({friendOf(QStringLiteral("a"), QStringLiteral("accepted")),
                                            friendOf(QStringLiteral("pending"), QStringLiteral("pending"))});
        const auto built = buildFriendChallenge(draft, overview, start);
        // The result holds either a request or an error text. std::get throws
        // std::bad_variant_access if a row meant to fail builds a request instead.
        if (message.isEmpty())
            QVERIFY(std::holds_alternative<FriendChallengeRequest>(built));
        else
            QCOMPARE(std::get<QString>(built), message);
    }

    void defaultChallengeRequest()
    {
        // Only the title, description and friends are set, so the metric, target, unit and
        // duration checked below are the draft's defaults.
        ChallengeDraft draft;
        draft.title = QStringLiteral("  Winterlauf  ");
        draft.description = QStringLiteral("  \n");
        draft.selectedFriendIDs = {QStringLiteral("f-2")};
        const auto built = buildFriendChallenge(draft, overviewWith({friendOf(QStringLiteral("f-2"), QStringLiteral("accepted"))}), start);
        // std::get throws if the build returned an error message instead of a request.
        const auto &request = std::get<FriendChallengeRequest>(built);
        // Surrounding spaces are trimmed from the title. The description, which is only
        // whitespace, becomes a null QString rather than an empty one.
        QCOMPARE(request.title, QStringLiteral("Winterlauf"));
        QCOMPARE(request.description, QString());
        QCOMPARE(request.metric, QStringLiteral("workout_count"));
        QCOMPARE(request.target, 10.0);
        QCOMPARE(request.unit, QStringLiteral("Workouts"));
        // The default duration is 30 days from start. The end is converted back with toQDateTime
        // and compared in UTC.
        QCOMPARE(toQDateTime(request.endsAt), start.addDays(30).toUTC());
        QCOMPARE(request.friendIDs, std::vector<QString>{QStringLiteral("f-2")});
    }

    void friendIDsDedupedAndSorted()
    {
        // The list holds one friend twice; ticked in any order, sent once each, ascending.
        const auto overview = overviewWith({friendOf(QStringLiteral("f-9"), QStringLiteral("accepted")),
                                            friendOf(QStringLiteral("f-10"), QStringLiteral("accepted")),
                                            friendOf(QStringLiteral("f-2"), QStringLiteral("accepted")),
                                            friendOf(QStringLiteral("f-9"), QStringLiteral("accepted")),
                                            friendOf(QStringLiteral("f-5"), QStringLiteral("pending"))});
        // f-5 is pending and "gone" is not in the overview, so both are dropped from the result.
        const QSet<QString> ticked{QStringLiteral("f-9"), QStringLiteral("f-5"), QStringLiteral("f-2"),
                                   QStringLiteral("f-10"), QStringLiteral("gone")};
        // The order is by string, not by number: "f-10" < "f-2" < "f-9", because the characters
        // '1' < '2' < '9' are compared first.
        const std::vector<QString> expected{QStringLiteral("f-10"), QStringLiteral("f-2"), QStringLiteral("f-9")};
        QCOMPARE(selectedConfirmedFriendIDs(overview, ticked), expected);
        // With no overview at all, no ticked id can be confirmed, so the result is empty.
        QVERIFY(selectedConfirmedFriendIDs(std::nullopt, ticked).empty());
    }

    void challengeRows()
    {
        Challenge c;
        c.title = QStringLiteral("Winter");
        c.kind = QStringLiteral("friend");
        c.createdBy = QStringLiteral("me");
        QCOMPARE(challengeTitle(c), QStringLiteral("Winter"));
        c.aiGenerated = true;
        // A challenge flagged aiGenerated gets " · ✦" after its title.
        QCOMPARE(challengeTitle(c), QStringLiteral("Winter · ✦"));
        QVERIFY(createdByUser(c, QStringLiteral("me")));
        QVERIFY(!createdByUser(c, std::nullopt));
        c.kind = QStringLiteral("global");
        // Kind "global" is never counted as created by the user, even when createdBy matches. A
        // missing user id is never counted either.
        QVERIFY(!createdByUser(c, QStringLiteral("me")));
        QCOMPARE(challengeButtonTitle(c), QStringLiteral("Teilnehmen"));
        c.inviteStatus = QStringLiteral("pending");
        QCOMPARE(challengeButtonTitle(c), QStringLiteral("Annehmen"));
        c.joined = true;
        // joined is checked before the pending invite: with both set, the button offers Verlassen.
        QCOMPARE(challengeButtonTitle(c), QStringLiteral("Verlassen"));
        QCOMPARE(challengeCreatorLine(c), QString());
        c.kind = QStringLiteral("friend");
        // The creator line stays empty for a global challenge, and for a friend challenge with no
        // creator alias.
        QCOMPARE(challengeCreatorLine(c), QString());
        c.creatorAlias = QStringLiteral("Morgenrad");
        QCOMPARE(challengeCreatorLine(c), QStringLiteral("Von Morgenrad"));
        c.progress = 3;
        c.target = 10;
        c.unit = QStringLiteral("Workouts");
        QCOMPARE(challengeProgressLine(c), QStringLiteral("3 Workouts / 10 Workouts"));
        c.unit = QStringLiteral("Min.");
        // With the unit "Min.", progress and target are written as hours:minutes:seconds, so 3
        // minutes becomes 00:03:00.
        QCOMPARE(challengeProgressLine(c), QStringLiteral("00:03:00 / 00:10:00"));
    }

    // An ended challenge offers neither joining nor leaving.
    void challengeStates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("createdBy");
        QTest::addColumn<int>("endsInHours");
        QTest::addColumn<QString>("state");
        QTest::newRow("running, joined") << "global" << "" << 24 << "";
        QTest::newRow("ended, joined") << "global" << "" << -24 << "Beendet";
        // An end time equal to now already counts as ended.
        QTest::newRow("ending this moment") << "global" << "" << 0 << "Beendet";
        QTest::newRow("own friend challenge") << "friend" << "me" << 24 << "Erstellt";
        // The user's own friend challenge shows Erstellt even after it ends. A friend's challenge
        // that has ended shows Beendet.
        QTest::newRow("own and ended") << "friend" << "me" << -24 << "Erstellt";
        QTest::newRow("a friend's, ended") << "friend" << "other" << -24 << "Beendet";
    }
    void challengeStates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, createdBy);
        QFETCH(int, endsInHours);
        QFETCH(QString, state);
        const QDateTime now(QDate(2026, 12, 12), QTime(16, 40), QTimeZone::utc());
        Challenge c;
        c.kind = kind;
        c.createdBy = createdBy;
        c.joined = true;
        // The hour count is widened to qint64 before multiplying, so the seconds offset is
        // computed in 64 bits.
        c.endsAt = fromQDateTime(now.addSecs(qint64(endsInHours) * 3600));
        QCOMPARE(challengeStateText(c, QStringLiteral("me"), now), state);
    }

    void badgeTables_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cadence");
        QTest::addColumn<QString>("unit");
        QTest::newRow("weekly workouts") << "workout_count" << "WOCHEN-BADGE" << "Workouts";
        QTest::newRow("monthly minutes") << "training_minutes" << "MONATS-BADGE" << "Min.";
        QTest::newRow("distance") << "distance_km" << "DAUER-BADGE" << "km";
        QTest::newRow("steps") << "steps" << "DAUER-BADGE" << "Schritte";
        QTest::newRow("nights") << "sleep_nights" << "DAUER-BADGE" << "Nächte";
        QTest::newRow("other") << "hydration" << "DAUER-BADGE" << "";
    }
    void badgeTables()
    {
        QFETCH(QString, key);
        // The cadence is derived from the key: workout_count gives weekly, training_minutes gives
        // monthly, and any other key gives no cadence, which is labelled DAUER-BADGE.
        const std::optional<QString> cadence = key == u"workout_count" ? std::optional(QStringLiteral("weekly"))
            : key == u"training_minutes"                               ? std::optional(QStringLiteral("monthly"))
                                                                       : std::nullopt;
        QTEST(cadenceBadgeLabel(cadence), "cadence");
        QTEST(badgeMetricUnit(key), "unit");
        // A missing metric yields an empty unit, as an unknown key like hydration does.
        QCOMPARE(badgeMetricUnit(std::nullopt), QString());
    }

    void emblemColoursAndSymbols()
    {
        QCOMPARE(emblemColors(QStringLiteral("steps")).first, QColor::fromRgbF(0.18f, 0.75f, 0.49f));
        // The metric "challenge" gets the same pair of colours as an unknown name, so it has no
        // colours of its own.
        QCOMPARE(emblemColors(QStringLiteral("challenge")), emblemColors(QStringLiteral("unknown")));
        // Server-sent names go through the symbol table only; unknown ones draw the medal.
        QCOMPARE(emblemGlyph(QStringLiteral("figure.walk")), symbolGlyph(u"figure.walk"));
        // A path-like name is not in the symbol table, so it falls back to the medal like any
        // other unknown name.
        QCOMPARE(emblemGlyph(QStringLiteral("../../etc/passwd")), symbolGlyph(u"medal"));
        QCOMPARE(emblemGlyph(QString()), symbolGlyph(u"medal"));
        // Guards the two comparisons above: if the medal glyph were empty, those comparisons could
        // pass without any fallback happening.
        QVERIFY(!symbolGlyph(u"medal").isEmpty());
    }

    void emblemDrawing()
    {
        // An open goal is dimmed and grey; the ribbon of a weekly badge reaches below the medallion.
        const EmblemLook earned{QStringLiteral("steps"), QStringLiteral("weekly"), QStringLiteral("figure.walk"), true, {76, 84}, 1.0};
        EmblemLook open = earned;
        open.achieved = false;
        const QImage a = drawEmblem(earned);
        const QImage b = drawEmblem(open);
        // The same sample pixel in both images, on the medallion's centre line near its top.
        const QColor centreA = a.pixelColor(38, 20);
        const QColor centreB = b.pixelColor(38, 20);
        QVERIFY(centreA.hsvSaturationF() > 0.3);
        // The open goal must lose more than half of the earned emblem's saturation and be drawn
        // under 0.6 alpha.
        QVERIFY(centreB.hsvSaturationF() < centreA.hsvSaturationF() / 2);
        QVERIFY(centreB.alphaF() < 0.6f);
        EmblemLook lifetime = earned;
        lifetime.cadence = QStringLiteral("lifetime");
        // Solid pixels outside the medallion (side 75.6, centred at the top): only a ribbon has any.
        const auto solidBesideTheDisc = [](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Measures from each pixel's centre, hence the +0.5, to the disc centre at
                    // (38, 37.8), which is half of the 75.6 side. The radius of 39 leaves about
                    // 1.2 pixels of margin for anti-aliased edges.
                    const bool outside = std::hypot(x + 0.5 - 38, y + 0.5 - 37.8) > 39;
                    // Only pixels with alpha above 200 count, so faint edge or shadow pixels
                    // outside the disc are not taken for a ribbon.
                    count += outside && image.pixelColor(x, y).alpha() > 200 ? 1 : 0;
                }
            }
            return count;
        };
        QVERIFY(solidBesideTheDisc(a) > 10);
        // A lifetime badge has no ribbon, so nothing solid lies outside the disc.
        QCOMPARE(solidBesideTheDisc(drawEmblem(lifetime)), 0);
        // Two calls with an equal look must return equal images.
        QCOMPARE(cachedEmblem(earned), cachedEmblem(earned));
    }

    void emblemDrawnWhenScrolledIntoView()
    {
        // Out of view at the first frame, an emblem is drawn in the frame that moves it into view.
        QQuickWindow window;
        window.resize(100, 100);
        QQuickItem content(window.contentItem());
        BadgeEmblem emblem(&content);
        emblem.setSize({76, 84});
        // At y 400 the emblem lies below the 100-pixel-high window, so the first frame does not
        // show it.
        emblem.setY(400);
        emblem.setMetric(QStringLiteral("steps"));
        emblem.setCadence(QStringLiteral("lifetime"));
        emblem.setSymbol(QStringLiteral("figure.walk"));
        window.show();
        // grabWindow renders a frame. With the emblem out of view, the sampled pixel is nearly
        // grey background.
        QVERIFY(window.grabWindow().pixelColor(38, 20).hsvSaturationF() < 0.1);
        // Moving the parent up by 400 puts the emblem at the top of the window. The next grab must
        // show its saturated colours.
        content.setY(-400);
        QVERIFY(window.grabWindow().pixelColor(38, 20).hsvSaturationF() > 0.3);
    }

    void achievementTexts()
    {
        Achievement a;
        a.winner = true;
        a.rank = 3;
        // A winner is always shown in first place, whatever rank is stored.
        QCOMPARE(achievementResultLine(a), QStringLiteral("Gewonnen · 1. Platz"));
        a.winner = false;
        a.rank.reset();
        // With no rank and no participant count set, both are shown as 0.
        QCOMPARE(achievementResultLine(a), QStringLiteral("Platz 0 von 0"));
        a.rank = 4;
        a.participantCount = 57;
        QCOMPARE(achievementResultLine(a), QStringLiteral("Platz 4 von 57"));
        QCOMPARE(achievementWinnerLine(a), QString());
        a.winnerLabel = QString();
        // A null winner label yields no line, just as an unset one does.
        QCOMPARE(achievementWinnerLine(a), QString());
        a.winnerLabel = QStringLiteral("LaufLuchs");
        QCOMPARE(achievementWinnerLine(a), QStringLiteral("Gewinner: LaufLuchs"));
        ChallengeRankingEntry first{1, QStringLiteral("A"), 3, false, false};
        // Rank 1 shows a crown glyph. Any other rank is written as the number followed by a
        // period.
        QCOMPARE(rankingPlace(first), QStringLiteral("♛"));
        first.rank = 12;
        QCOMPARE(rankingPlace(first), QStringLiteral("12."));
    }

    void goalFraction_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("fraction");
        // A target of -1 in the table means "leave the target unset" (see the check in
        // goalFraction).
        QTest::newRow("no target: raw progress") << 0.4 << -1.0 << 0.4;
        // A target below 1 is ignored, so the fraction is the progress itself.
        QTest::newRow("target below 1: raw progress") << 0.4 << 0.5 << 0.4;
        // With a target of at least 1, the fraction is progress / target: 41250 / 70000 ≈ 0.589.
        QTest::newRow("share of the target") << 41250.0 << 70000.0 << 41250.0 / 70000.0;
        // 12 / 10 would be 1.2, but the fraction is capped at 1.
        QTest::newRow("beyond the target: full") << 12.0 << 10.0 << 1.0;
    }
    void goalFraction()
    {
        QFETCH(double, progress);
        QFETCH(double, target);
        Badge badge;
        badge.progress = progress;
        if (target >= 0)
            badge.target = target;
        QTEST(badgeGoalFraction(badge), "fraction");
    }

    void goalProgressLine()
    {
        Badge badge;
        badge.metric = QStringLiteral("steps");
        badge.progress = 41250;
        badge.target = 70000;
        // Whole numbers are shown without thousands separators, even in the German locale.
        QCOMPARE(badgeGoalProgressLine(badge), QStringLiteral("41250 Schritte / 70000 Schritte"));
        badge.metric = QStringLiteral("mystery");
        badge.target.reset();
        // An unknown metric adds no unit, and a missing target is shown as 0.
        QCOMPARE(badgeGoalProgressLine(badge), QStringLiteral("41250 / 0"));
    }

    void groupTexts()
    {
        HealthGroup group;
        group.name = QStringLiteral("Lauftreff Elbufer");
        group.kind = QStringLiteral("custom");
        group.memberCount = 1;
        // Exactly one member takes the singular Mitglied. The kind "custom" reads as a private
        // group.
        QCOMPARE(groupRowDetail(group), QStringLiteral("1 Mitglied · Private Gruppe"));
        group.memberCount = 0;
        group.kind = QString();
        // Zero members take the plural, and an empty kind reads as an automatic group.
        QCOMPARE(groupRowDetail(group), QStringLiteral("0 Mitglieder · Automatische Gruppe"));
        group.joinCode = QStringLiteral("CODE-1234");
        QCOMPARE(groupInvitationText(group), QStringLiteral("Tritt meiner Brevaro-Gruppe „Lauftreff Elbufer“ bei: CODE-1234"));
        group.joinUrl = QStringLiteral("https://brevaro.example/groups/join#CODE-1234");
        // Once a join URL is set, it replaces the join code in the invitation text.
        QCOMPARE(groupInvitationText(group),
                 QStringLiteral("Tritt meiner Brevaro-Gruppe „Lauftreff Elbufer“ bei: https://brevaro.example/groups/join#CODE-1234"));
        QCOMPARE(groupLeaveMessage(group),
                 QStringLiteral("Du verlässt „Lauftreff Elbufer“ und siehst anschließend weder Mitglieder noch Gruppenrangliste."));
        group.role = QStringLiteral("owner");
        group.memberCount = 2;
        // An owner must hand over ownership only while other members remain. At one member, or for
        // a plain member, no transfer is required.
        QVERIFY(ownerMustTransfer(group));
        QCOMPARE(groupRoleLabel(group), QStringLiteral("Eigentümer:in"));
        group.memberCount = 1;
        QVERIFY(!ownerMustTransfer(group));
        group.role = QStringLiteral("member");
        group.memberCount = 9;
        QVERIFY(!ownerMustTransfer(group));
        QCOMPARE(groupRoleLabel(group), QStringLiteral("Mitglied"));
    }

    void windowLabels_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QString>("label");
        QTest::newRow("7") << qint64(7) << "Letzte 7 Tage";
        QTest::newRow("30") << qint64(30) << "Letzte 30 Tage";
        QTest::newRow("31") << qint64(31) << "Letzte 31 Tage";
        QTest::newRow("365") << qint64(365) << "Letzte 365 Tage";
        // Zero days is still printed as a number rather than treated specially.
        QTest::newRow("0") << qint64(0) << "Letzte 0 Tage";
        QTest::newRow("36499") << qint64(36499) << "Letzte 36499 Tage";
        // 36499 days is still a numeric window, while 36500 reads as the whole period.
        QTest::newRow("36500") << qint64(36500) << "Gesamter Zeitraum";
    }
    void windowLabels()
    {
        QFETCH(qint64, days);
        QTEST(leaderboardWindowLabel(days), "label");
    }

    void vo2maxCaptions_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("estimated");
        QTest::addColumn<bool>("provisional");
        QTest::addColumn<QString>("caption");
        // A measured value shows its source string unchanged, and the provisional flag adds
        // nothing to it.
        QTest::newRow("measured") << "apple_health" << false << true << "apple_health";
        // An estimate from a source the caption does not know falls back to plain "geschätzt".
        QTest::newRow("estimated, unknown method") << "apple_health" << true << false << "geschätzt";
        // Only the cycling row combines provisional with estimated. It shows that provisional puts
        // "vorläufig · " before the estimate text.
        QTest::newRow("provisional cycling") << "estimated_cycling_power" << true << true << "vorläufig · aus Radleistung geschätzt";
        QTest::newRow("running") << "estimated_running_performance" << true << false << "aus Laufleistung geschätzt";
        QTest::newRow("multi") << "estimated_multi_source" << true << false << "Mehrquellen-Schätzung";
        QTest::newRow("heart rate") << "estimated_heart_rate_ratio" << true << false << "aus Herzfrequenzverhältnis geschätzt";
    }
    void vo2maxCaptions()
    {
        QFETCH(QString, source);
        QFETCH(bool, estimated);
        QFETCH(bool, provisional);
        FitnessSnapshot mine;
        mine.vo2maxSource = source;
        mine.vo2maxEstimated = estimated;
        mine.dataProvisional = provisional;
        QTEST(vo2maxCaption(mine), "caption");
        // In every row, the fitness-age caption depends only on the provisional flag.
        QCOMPARE(fitnessAgeCaption(mine), provisional ? QStringLiteral("vorläufig · scorebasiert") : QStringLiteral("Jahre · scorebasiert"));
    }

    void fitnessRows()
    {
        FitnessSnapshot row;
        row.vo2maxEstimated = true;
        row.fitnessAge = 38;
        // An estimated VO₂max with no value shows a dash followed by "geschätzt".
        QCOMPARE(fitnessRowDetail(row), QStringLiteral("Fitnessalter 38 · VO₂max – geschätzt"));
        row.vo2max = 42.46;
        row.vo2maxEstimated = false;
        row.fitnessAge.reset();
        // A missing fitness age shows a dash. 42.46 is rounded to one decimal and written with a
        // comma.
        QCOMPARE(fitnessRowDetail(row), QStringLiteral("Fitnessalter – · VO₂max 42,5"));
        QCOMPARE(leaderboardAlias(QStringLiteral("Erika"), true), QStringLiteral("Erika · Du"));
        // Violet, green and a missing band all share one fallback colour, while red and blue
        // differ from each other.
        QCOMPARE(vo2maxBandColor(QStringLiteral("violet")), vo2maxBandColor(std::nullopt));
        QCOMPARE(vo2maxBandColor(QStringLiteral("green")), vo2maxBandColor(std::nullopt));
        QVERIFY(vo2maxBandColor(QStringLiteral("red")) != vo2maxBandColor(QStringLiteral("blue")));
    }
};

BREVARO_TEST_SOFTWARE_RENDERED_MAIN(TestCommunityRules)

} // namespace brevaro::community

#include "tst_communityrules.moc"
