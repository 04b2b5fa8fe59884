/*
 * Registers the community, friends, challenges, groups, preferences and fitness endpoints. Most
 * handlers decode the body, check required fields with a 422 reply, and delegate to the backend's
 * DemoCommunity. Its false or empty results are turned into 404, 403, 409 or 400 replies.
 * Preferences alone are stored in the backend state per account and saved through changed().
 * Invitation links for groups are given the caller's host.
 */
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoCommunity.h"

#include "api/RequestBodies.h"
#include "model/StatusRecords.h"

#include <QUrl>

#include <memory>

// Community, groups and fitness of the demo account: the reads of the data refresh and every
// write of the community and fitness screens, kept in memory while the server runs.
namespace brevaro::demo {

namespace {

// Scheme and host of the invitation links: the server's host as the app addressed it, over https
// (the app accepts invitation links of its own server only). No port: links stay the same.
QString invitationOrigin(const HttpRequest &request)
{
    QUrl url(QStringLiteral("https://") + QString::fromLatin1(request.header("Host")));
    const QString host = url.host().isEmpty() ? QStringLiteral("localhost") : url.host();
    return QStringLiteral("https://") + host;
}

HttpReply notFound(const QString &what)
{
    return HttpReply::error(404, what);
}

} // namespace

void addCommunityRoutes(Router &router, DemoBackend &backend)
{
    // All handlers share this pointer into the backend's community, so a change made by one route
    // is seen by the others.
    DemoCommunity *community = &backend.community();

    // The overview carries the caller's saved preferences.
    router.add("GET", QStringLiteral("api/v1/community"), Access::session, [&backend, community](const Call &call) {
        CommunityOverview overview = community->overview();
        const auto &saved = backend.state().preferences;
        // Saved preferences are looked up by the caller's account id; without an entry the
        // overview keeps the preferences the community gives it.
        if (const auto own = saved.find(backend.accountOf(call.caller).id); own != saved.end())
            overview.preferences = own->second;
        return HttpReply::record(overview);
    });
    router.add("PUT", QStringLiteral("api/v1/preferences"), Access::session, [&backend](const Call &call) {
        // Demo sessions are refused before the body is decoded, so they can never store
        // preferences.
        if (call.caller.demoSession)
            return demoReadOnly();
        const auto preferences = decodeBody<UserPreferences>(call.request);
        const QStringList themes{QStringLiteral("system"), QStringLiteral("dark"), QStringLiteral("light")};
        // Themes must match one of the three names exactly, including case.
        if (!themes.contains(preferences.theme))
            return HttpReply::error(422, QStringLiteral("Unbekanntes Farbschema."));
        // Saving overwrites any earlier preferences of the same account.
        backend.state().preferences[backend.accountOf(call.caller).id] = preferences;
        backend.changed();
        return HttpReply::record(preferences);
    });
    router.add("POST", QStringLiteral("api/v1/friends"), Access::session, [community](const Call &call) {
        const auto invite = decodeBody<FriendInvite>(call.request);
        if (!community->inviteFriend(invite.alias))
            return HttpReply::error(422, QStringLiteral("Bitte gib ein Ranglisten-Pseudonym an."));
        return HttpReply::ok(201);
    });
    router.add("POST", QStringLiteral("api/v1/friends/{}/accept"), Access::session, [community](const Call &call) {
        // ids.value(0) gives an empty id rather than failing when the path captured nothing; the
        // community then reports no match.
        return community->acceptFriend(call.ids.value(0)) ? HttpReply::ok()
                                                          : notFound(QStringLiteral("Keine offene Anfrage."));
    });
    router.add("DELETE", QStringLiteral("api/v1/friends/{}"), Access::session, [community](const Call &call) {
        return community->removeFriend(call.ids.value(0)) ? HttpReply::noContent()
                                                          : notFound(QStringLiteral("Freundschaft nicht gefunden."));
    });
    // A factory that returns one handler per direction, so joining and leaving share the lookup
    // and the 404 reply.
    const auto joinChallenge = [community](bool joined) {
        return [community, joined](const Call &call) {
            return community->setChallengeJoined(call.ids.value(0), joined)
                ? HttpReply::ok()
                : notFound(QStringLiteral("Challenge nicht gefunden."));
        };
    };
    router.add("POST", QStringLiteral("api/v1/challenges/{}/join"), Access::session, joinChallenge(true));
    router.add("DELETE", QStringLiteral("api/v1/challenges/{}/join"), Access::session, joinChallenge(false));
    router.add("POST", QStringLiteral("api/v1/challenges/friends"), Access::session, [community](const Call &call) {
        const auto request = decodeBody<FriendChallengeRequest>(call.request);
        // A blank or whitespace-only title, an empty friend list or a target of zero or below are
        // rejected together with one message.
        if (request.title.trimmed().isEmpty() || request.friendIDs.empty() || !(request.target > 0))
            return HttpReply::error(422, QStringLiteral("Titel, Ziel und mindestens ein Freund sind nötig."));
        return HttpReply::record(community->createFriendChallenge(request), 201);
    });

    router.add("GET", QStringLiteral("api/v1/groups"), Access::session,
               [community](const Call &) { return HttpReply::record(community->groups()); });
    router.add("POST", QStringLiteral("api/v1/groups"), Access::session, [community](const Call &call) {
        const auto request = decodeBody<GroupNameRequest>(call.request);
        if (request.name.trimmed().isEmpty())
            return HttpReply::error(422, QStringLiteral("Bitte gib der Gruppe einen Namen."));
        // The origin is passed in so the new group's invitation link names the host the app used.
        return HttpReply::record(community->createGroup(request.name, invitationOrigin(call.request)), 201);
    });
    router.add("POST", QStringLiteral("api/v1/groups/join"), Access::session, [community](const Call &call) {
        const auto request = decodeBody<GroupJoinRequest>(call.request);
        const auto group = community->joinGroup(request.joinCode);
        return group ? HttpReply::record(*group) : notFound(QStringLiteral("Dieser Einladungscode ist ungültig."));
    });
    router.add("GET", QStringLiteral("api/v1/groups/{}"), Access::session, [community](const Call &call) {
        const auto detail = community->group(call.ids.value(0));
        return detail ? HttpReply::record(*detail) : notFound(QStringLiteral("Gruppe nicht gefunden."));
    });
    router.add("POST", QStringLiteral("api/v1/groups/{}/join-code"), Access::session, [community](const Call &call) {
        const auto group = community->renewJoinCode(call.ids.value(0), invitationOrigin(call.request));
        // An empty result here is answered as a refusal to non-owners, not as a missing group.
        return group ? HttpReply::record(*group) : HttpReply::error(403, QStringLiteral("Nur Eigentümer:innen eigener Gruppen."));
    });
    router.add("DELETE", QStringLiteral("api/v1/groups/{}/membership"), Access::session, [community](const Call &call) {
        // Any refusal to leave is reported as a conflict, whatever its cause.
        return community->leaveGroup(call.ids.value(0))
            ? HttpReply::noContent()
            : HttpReply::error(409, QStringLiteral("Die Gruppe kann so nicht verlassen werden."));
    });

    router.add("GET", QStringLiteral("api/v1/fitness"), Access::session, [&backend, community](const Call &call) {
        // The period defaults to "month". The group filter is optional, and the leaderboard
        // consent is passed along. An unknown period or group yields nothing and a 400 reply.
        const QString period = call.request.queryValue(QStringLiteral("period")).value_or(QStringLiteral("month"));
        const auto overview = community->fitness(period, call.request.queryValue(QStringLiteral("group_id")),
                                                 backend.consented(QStringLiteral("fitness_leaderboard")));
        return overview ? HttpReply::record(*overview)
                        : HttpReply::error(400, QStringLiteral("Unbekannter Zeitraum oder unbekannte Gruppe."));
    });
}

} // namespace brevaro::demo
