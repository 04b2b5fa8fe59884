#include "demo-server/DemoBackend.h"
#include "demo-server/DemoCommunity.h"
#include "demo-server/DemoSleepSounds.h"

#include "api/RequestBodies.h"
#include "model/CommunityRecords.h"
#include "model/Iso8601.h"
#include "model/ProfileRecords.h"
#include "model/StatusRecords.h"

#include <QDateTime>

#include <algorithm>
#include <array>

// The administration of the demo instance: its settings and configured services, the user list
// with roles, the sleep-sound clips users shared for review, the data-source reset and global
// challenges. The demo account is an administrator, the member account is not; a demo session only reads. Seeded at
// the first start; the state file keeps what the administration changed, and the challenges it creates join the
// community.
namespace brevaro::demo {

namespace {

constexpr std::array<const char *, 32> otherUsers{
    "Jonas Weber",     "Mia Schneider",  "Felix Wagner",   "Hannah Becker",  "Lukas Schulz",  "Emma Hoffmann",
    "Paul Koch",       "Lea Richter",    "Ben Klein",      "Marie Wolf",     "Leon Schröder", "Sophie Neumann",
    "Finn Schwarz",    "Lina Zimmermann", "Elias Braun",   "Clara Krüger",   "Noah Hofmann",  "Ida Hartmann",
    "Emil Lange",      "Frieda Schmitt", "Anton Werner",   "Greta Krause",   "Theo Meier",    "Mila Lehmann",
    "Henry Schmid",    "Ella Schulze",   "Oskar Maier",    "Luisa Köhler",   "Karl Herrmann", "Nele König",
    "Jakob Walter",    "Zoe Mayer",
};

const QStringList sources{"garmin", "bosch_flow", "withings", "apple_health", "komoot", "adidas_running"};
const QStringList classifications{"snoring", "cough", "speech", "breathing", "environment", "breathing_pause",
                                  "ignore"};

QString asciiName(const QString &name)
{
    QString plain = name.toLower();
    plain.replace(u'ä', QStringLiteral("ae")).replace(u'ö', QStringLiteral("oe")).replace(u'ü', QStringLiteral("ue"));
    return plain.replace(u' ', u'.');
}

AdminState seededAdministration(const DemoBackend &backend)
{
    const DemoDataset &data = backend.dataset();
    AdminState admin;
    const PublicAuthConfig &config = data.authConfig;
    admin.settings.instanceName = config.instanceName;
    admin.settings.passwordLoginEnabled = config.passwordLoginEnabled;
    admin.settings.passkeyLoginEnabled = true;
    admin.settings.groupsEnabled = true;
    admin.settings.allowUserGroupCreation = true;
    admin.settings.pushNotificationsEnabled = config.pushNotificationsEnabled;
    admin.settings.healthCoachAiEnabled = true;
    admin.settings.defaultTheme = config.defaultTheme;

    admin.users.push_back(data.user);
    for (std::size_t i = 0; i < otherUsers.size(); ++i) {
        TorvaneUser user;
        const QString name = QString::fromUtf8(otherUsers[i]);
        user.id = QStringLiteral("demo-user-%1").arg(i + 2, 2, 10, QLatin1Char('0'));
        user.tenantId = data.user.tenantId;
        user.email = asciiName(name) + QStringLiteral("@brevaro.demo");
        // Some have no display name, one has no role yet, every seventh is an administrator.
        user.displayName = i % 9 == 4 ? QString() : name;
        if (i != 3)
            user.role = i % 7 == 6 ? QStringLiteral("admin") : QStringLiteral("user");
        user.createdAt = data.now - std::chrono::days(400 - 11 * qint64(i));
        admin.users.push_back(std::move(user));
    }
    admin.users.push_back(data.member);

    // Clips other users shared: the demo night's clips under other names, one a breathing-pause
    // candidate and one just below the candidate's threshold.
    std::vector<SleepAudioEvent> clips;
    for (const SleepAudioEvent &event : data.sleepAudioEvents) {
        if (event.hasAudio)
            clips.push_back(event);
    }
    const std::array<std::optional<double>, 3> pauses{14.0, 9.9, std::nullopt};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        SleepAudioEvent shared = clips[i];
        shared.id = QStringLiteral("shared-") + shared.id;
        shared.userId = admin.users[1 + i].id;
        shared.userDisplay = i == 2 ? std::nullopt : std::optional<QString>(admin.users[1 + i].displayName);
        shared.classification = QStringLiteral("unknown");
        shared.pauseCandidateSeconds = pauses[i % pauses.size()];
        admin.sharedEvents.push_back(std::move(shared));
    }
    return admin;
}

// Only an account whose role is "admin" now (roles change here) administers; a demo session
// may look at the administration but changes nothing.
std::optional<HttpReply> refused(const Call &call, const AdminState &admin)
{
    const auto account = std::find_if(admin.users.begin(), admin.users.end(),
                                      [&](const TorvaneUser &u) { return u.id == call.caller.userId; });
    if (account == admin.users.end() || account->role != u"admin")
        return HttpReply::error(403, QStringLiteral("Nur Administratoren dürfen die Instanz verwalten."));
    if (call.caller.demoSession && call.request.method != "GET")
        return HttpReply::error(403, QStringLiteral("Diese Verbindung ist in der Demo nur als schreibgeschützte "
                                                    "Vorschau verfügbar."));
    return std::nullopt;
}

using AdminHandler = std::function<HttpReply(const Call &, AdminState &)>;

} // namespace

void addAdminRoutes(Router &router, DemoBackend &backend)
{
    std::optional<AdminState> &kept = backend.state().administration;
    if (!kept)
        kept = seededAdministration(backend);
    AdminState *data = &*kept;
    const auto add = [&router, data](QByteArray method, const QString &path, AdminHandler handler) {
        router.add(std::move(method), path, Access::session, [data, handler = std::move(handler)](const Call &call) {
            if (auto refusal = refused(call, *data))
                return *refusal;
            return handler(call, *data);
        });
    };

    add("GET", QStringLiteral("api/v1/admin/settings"), [&backend](const Call &, AdminState &admin) {
        AdminSettingsEnvelope envelope;
        envelope.settings = admin.settings;
        envelope.capabilities = backend.dataset().authConfig;
        envelope.capabilities.instanceName = admin.settings.instanceName;
        envelope.apnsConfigured = backend.dataset().authConfig.apnsConfigured;
        envelope.smtpConfigured = false;
        envelope.googleConfigured = false;
        return HttpReply::record(envelope);
    });
    add("PUT", QStringLiteral("api/v1/admin/settings"), [&backend](const Call &call, AdminState &admin) {
        AppSettings settings = decodeBody<AppSettings>(call.request);
        if (settings.instanceName.trimmed().isEmpty())
            return HttpReply::error(400, QStringLiteral("Der Name der Instanz fehlt."));
        admin.settings = std::move(settings);
        backend.changed();
        return HttpReply::record(admin.settings);
    });

    add("GET", QStringLiteral("api/v1/admin/users"),
        [](const Call &, AdminState &admin) { return HttpReply::record(admin.users); });
    add("PUT", QStringLiteral("api/v1/admin/users/{}/role"), [&backend](const Call &call, AdminState &admin) {
        const auto update = decodeBody<RoleUpdate>(call.request);
        if (update.role != u"user" && update.role != u"admin")
            return HttpReply::error(400, QStringLiteral("Unbekannte Rolle."));
        const auto user = std::find_if(admin.users.begin(), admin.users.end(),
                                       [&](const TorvaneUser &u) { return u.id == call.ids.value(0); });
        if (user == admin.users.end())
            return HttpReply::error(404, QStringLiteral("Den Benutzer gibt es nicht."));
        user->role = update.role;
        backend.changed();
        return HttpReply::record(*user);
    });

    add("GET", QStringLiteral("api/v1/admin/sleep-audio/events"),
        [](const Call &, AdminState &admin) { return HttpReply::record(admin.sharedEvents); });
    add("GET", QStringLiteral("api/v1/admin/sleep-audio/events/{}/audio"), [](const Call &call, AdminState &admin) {
        const bool known = std::any_of(admin.sharedEvents.begin(), admin.sharedEvents.end(),
                                       [&](const SleepAudioEvent &e) { return e.id == call.ids.value(0); });
        if (!known)
            return HttpReply::error(404, QStringLiteral("Die Aufnahme gibt es nicht."));
        return HttpReply::content(demoSleepAudioClip(), "audio/wav");
    });
    // A classified clip leaves the review list.
    add("PUT", QStringLiteral("api/v1/admin/sleep-audio/events/{}/classification"),
        [&backend](const Call &call, AdminState &admin) {
            const auto verdict = decodeBody<SleepAudioClassification>(call.request);
            if (!classifications.contains(verdict.classification))
                return HttpReply::error(400, QStringLiteral("Unbekannte Klassifikation."));
            const auto removed = std::erase_if(admin.sharedEvents,
                                               [&](const SleepAudioEvent &e) { return e.id == call.ids.value(0); });
            if (removed == 0)
                return HttpReply::error(404, QStringLiteral("Die Aufnahme gibt es nicht."));
            backend.changed();
            return HttpReply::ok();
        });

    // The demo keeps its seeded data: the reset is checked and confirmed, nothing is deleted.
    add("POST", QStringLiteral("api/v1/admin/source-reset"), [](const Call &call, AdminState &) {
        const auto reset = decodeBody<SourceReset>(call.request);
        if (!sources.contains(reset.source))
            return HttpReply::error(400, QStringLiteral("Unbekannte Datenquelle."));
        return HttpReply::ok();
    });

    add("POST", QStringLiteral("api/v1/admin/challenges"), [&backend](const Call &call, AdminState &) {
        Challenge challenge = decodeBody<Challenge>(call.request);
        if (challenge.title.trimmed().isEmpty() || challenge.endsAt <= challenge.startsAt)
            return HttpReply::error(400, QStringLiteral("Titel oder Zeitraum der Challenge fehlt."));
        // Into the community's list, which the community screen reads.
        const TorvaneUser &creator = backend.dataset().user;
        return HttpReply::record(backend.community().createGlobalChallenge(challenge, creator.id, creator.displayName),
                                 201);
    });
}

} // namespace brevaro::demo
