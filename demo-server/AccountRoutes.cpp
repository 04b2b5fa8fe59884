#include "demo-server/DemoBackend.h"
#include "demo-server/DemoNutrition.h"

#include "api/RequestBodies.h"
#include "model/AccountRecords.h"
#include "model/GraphemeCount.h"
#include "model/ProfileRecords.h"
#include "model/StatusRecords.h"

#include <QCryptographicHash>

// Sign-in, the session check and renewal, sign-out, the profile, the password and the push registration.
namespace brevaro::demo {

namespace {

AuthMeResponse sessionCheck(const DemoBackend &backend, const Caller &caller)
{
    AuthMeResponse answer;
    answer.authenticated = caller.signedIn;
    if (caller.signedIn) {
        answer.user = backend.accountOf(caller);
        answer.demoSession = caller.demoSession;
        // The read-only demo session administers nothing.
        if (caller.demoSession)
            answer.user->role = QStringLiteral("user");
    }
    answer.appleReady = false;
    answer.googleReady = false;
    answer.demoMode = true;
    answer.authConfig = backend.dataset().authConfig;
    return answer;
}

UserProfile withCoachConsent(const DemoBackend &backend, UserProfile profile)
{
    profile.aiDataConsent = backend.consented(QStringLiteral("ai_coach"));
    return profile;
}

// What the server refuses to keep; empty when the profile is fine. Numbers are the user's own.
QString profileProblem(const UserProfile &profile)
{
    const QStringList levels{QStringLiteral("beginner"), QStringLiteral("intermediate"), QStringLiteral("advanced")};
    if (!levels.contains(profile.trainingLevel))
        return QStringLiteral("Unbekanntes Trainingsniveau.");
    const QStringList sexes{QString(), QStringLiteral("female"), QStringLiteral("male")};
    if (!sexes.contains(profile.biologicalSex))
        return QStringLiteral("Unbekanntes biologisches Geschlecht.");
    return {};
}

// An empty body or any JSON object; anything else is refused.
void acceptEmptyBody(const HttpRequest &request)
{
    if (!request.body.trimmed().isEmpty())
        decodeBody<json::EmptyBody>(request);
}

} // namespace

void addAccountRoutes(Router &router, DemoBackend &backend)
{
    // The app reads the 401 answer too: it carries the sign-in options.
    router.add("GET", QStringLiteral("auth/me"), Access::open, [&backend](const Call &call) {
        const AuthMeResponse answer = sessionCheck(backend, call.caller);
        HttpReply reply = HttpReply::record(answer, call.caller.signedIn ? 200 : 401);
        if (call.caller.renewable)
            return std::move(reply).withHeader("X-Brevaro-Session-Refresh", "required");
        return reply;
    });

    router.add("POST", QStringLiteral("auth/password/login"), Access::open, [&backend](const Call &call) {
        const auto login = decodeBody<PasswordLogin>(call.request);
        const std::optional<TorvaneUser> account = backend.accountFor(login.email, login.password);
        if (!account)
            return HttpReply::error(401, QStringLiteral("E-Mail-Adresse oder Passwort ist falsch."));
        return HttpReply::record(backend.openSession(false, account->id));
    });

    router.add("POST", QStringLiteral("auth/demo"), Access::open, [&backend](const Call &call) {
        acceptEmptyBody(call.request);
        return HttpReply::record(backend.openSession(true));
    });

    // The app renews an expired session with its device's bridge token.
    router.add("POST", QStringLiteral("auth/apple/refresh"), Access::open, [&backend](const Call &call) {
        acceptEmptyBody(call.request);
        if (!call.caller.bridgeDeviceID)
            return HttpReply::error(401, QStringLiteral("Das Gerätetoken ist ungültig."));
        // The session is the token owner's, whoever else's session token came along.
        const BridgeDevice &device = backend.state().bridgeDevices.at(*call.caller.bridgeDeviceID);
        return HttpReply::record(backend.openSession(false, device.userId.value_or(backend.dataset().user.id)));
    });

    router.add("POST", QStringLiteral("auth/password/register"), Access::open, [](const Call &) {
        return HttpReply::error(403, QStringLiteral("Auf dem Demo-Server können keine Konten angelegt werden."));
    });

    router.add("POST", QStringLiteral("auth/logout"), Access::session, [&backend](const Call &call) {
        backend.state().sessions.erase(call.caller.tokenDigest);
        backend.changed();
        return HttpReply::noContent();
    });

    router.add("GET", QStringLiteral("api/v1/profile"), Access::session, [&backend](const Call &call) {
        ProfileEnvelope envelope;
        envelope.user = backend.accountOf(call.caller);
        envelope.profile = withCoachConsent(backend, backend.profileOf(call.caller));
        envelope.openaiReady = false;
        return HttpReply::record(envelope);
    });

    // Keeps the whole profile as sent and answers what it kept, as the app verifies.
    router.add("PUT", QStringLiteral("api/v1/profile"), Access::session, [&backend](const Call &call) {
        if (call.caller.demoSession)
            return demoReadOnly();
        UserProfile profile = decodeBody<UserProfile>(call.request);
        if (const QString problem = profileProblem(profile); !problem.isEmpty())
            return HttpReply::error(422, problem);
        profile.userId = backend.accountOf(call.caller).id;
        // The coach consent is a consent decision of its own, not a profile field.
        profile = withCoachConsent(backend, std::move(profile));
        backend.state().profiles[profile.userId] = profile;
        backend.changed();
        return HttpReply::record(profile);
    });

    router.add("PUT", QStringLiteral("api/v1/account/password"), Access::session, [&backend](const Call &call) {
        if (call.caller.demoSession)
            return demoReadOnly();
        const auto update = decodeBody<PasswordUpdateRequest>(call.request);
        if (graphemeCount(update.password) < 12)
            return HttpReply::error(422, QStringLiteral("Das Passwort muss mindestens 12 Zeichen lang sein."));
        backend.setPassword(call.caller, update.password);
        return HttpReply::record(APIStatus{QStringLiteral("ok"), std::nullopt});
    });

    // Takes the device's push token as a server with APNs does; the demo never sends a push.
    router.add("POST", QStringLiteral("api/v1/push/devices"), Access::session, [](const Call &call) {
        const auto device = decodeBody<PushDevice>(call.request);
        if (device.token.trimmed().isEmpty())
            return HttpReply::error(400, QStringLiteral("Das Gerätetoken fehlt."));
        const QByteArray digest = QCryptographicHash::hash(device.token.toUtf8(), QCryptographicHash::Sha256).toHex();
        return HttpReply::record(PushDeviceRegistration{QString::fromLatin1(digest)});
    });
}

} // namespace brevaro::demo
