#include "demo-server/DemoBackend.h"

#include "model/ConnectorRecords.h"
#include "model/StatusRecords.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <map>

// The outside services: their list (Apple Health first), their syncs, the web authorisation with
// the page the browser shows, the Garmin sign-in and the disconnection. What the app changed is
// kept in the state, so a restart shows the services as the user left them.
namespace brevaro::demo {

namespace {

const QString garmin = QStringLiteral("garmin");

// The services that are connected through a page of their own, with the name that page shows.
const std::map<QString, QString> &webAuthorized()
{
    static const std::map<QString, QString> names{
        {QStringLiteral("bosch_flow"), QStringLiteral("Bosch eBike Flow")},
        {QStringLiteral("strava"), QStringLiteral("Strava")},
        {QStringLiteral("withings"), QStringLiteral("Withings")},
    };
    return names;
}

ConnectorStatus appleHealthConnector(const DemoState &state, const UploadStore &uploads)
{
    ConnectorStatus apple;
    apple.name = uploadedSource;
    apple.measurementCount = uploads.measurementCount();
    apple.workoutCount = uploads.workoutCount();
    apple.nutritionCount = uploads.nutritionCount();
    apple.objectCount = *apple.measurementCount + *apple.workoutCount + *apple.nutritionCount;
    apple.lastSyncAt = state.lastIngestAt;
    if (!state.lastIngestAt) {
        apple.state = QStringLiteral("waiting_for_device");
        apple.detail = QStringLiteral("Wartet auf die erste Übertragung aus Apple Health.");
        return apple;
    }
    apple.state = QStringLiteral("connected");
    apple.detail = QStringLiteral("Daten kommen über die Brevaro-App auf dem iPhone.");
    apple.historyComplete = state.appleHistoryComplete;
    apple.syncCheck = state.appleHistoryComplete ? QStringLiteral("ok") : QStringLiteral("running");
    return apple;
}

// A seeded service as the app left it.
ConnectorStatus shown(ConnectorStatus seeded, const std::map<QString, ConnectorState> &kept)
{
    const auto found = kept.find(seeded.name);
    if (found == kept.end())
        return seeded;
    const ConnectorState &state = found->second;
    if (!state.connected) {
        // Garmin waits for the user's sign-in, the others for their authorisation page.
        const bool garminLogin = seeded.name == garmin;
        seeded.state = garminLogin ? QStringLiteral("ready") : QStringLiteral("not_connected");
        seeded.detail = garminLogin ? QStringLiteral("Nicht verbunden. Melde dich mit deinem Garmin-Konto an, um den "
                                                     "Import zu starten.")
                                    : QStringLiteral("Nicht verbunden.");
        // Nothing is checked while nothing comes in; what came before stays counted.
        seeded.syncCheck.reset();
        seeded.syncCheckDetail.reset();
        seeded.historyComplete.reset();
        seeded.checkedObjectCount.reset();
    } else if (seeded.state != u"connected") {
        seeded.state = QStringLiteral("connected");
        seeded.detail = QStringLiteral("Verbunden. Brevaro ruft die Daten ab jetzt regelmäßig ab.");
    }
    if (state.lastSyncAt)
        seeded.lastSyncAt = state.lastSyncAt;
    return seeded;
}

// The seeded service of this name that the server can connect; else the request ends with its refusal.
const ConnectorStatus &connectable(const DemoBackend &backend, const QString &name)
{
    if (name == uploadedSource)
        throw HttpFailure(409, QStringLiteral("Apple Health gibst du in der App frei, nicht auf dem Server."));
    const auto &seeded = backend.dataset().connectors;
    const auto found = std::find_if(seeded.begin(), seeded.end(), [&](const ConnectorStatus &c) { return c.name == name; });
    if (found == seeded.end())
        throw HttpFailure(404, QStringLiteral("Diesen Dienst gibt es nicht."));
    if (found->state == u"not_configured")
        throw HttpFailure(409, found->detail);
    return *found;
}

void keepConnected(DemoBackend &backend, const QString &name, bool connected)
{
    ConnectorState &state = backend.state().connectors[name];
    state.connected = connected;
    // A new connection fetches at once.
    if (connected)
        state.lastSyncAt = backend.now();
    backend.changed();
}

HttpReply expiredPage()
{
    return HttpReply::page(QStringLiteral("Freigabe abgelaufen"),
                           QStringLiteral("<p>Diese Freigabe gilt nicht mehr. Starte die Verbindung in der Brevaro-App "
                                          "noch einmal.</p>"),
                           404);
}

using PendingAuthorizations = std::map<QString, PendingAuthorization>;

constexpr auto authorizationLifetime = std::chrono::minutes(15);

// The authorisation this page or answer belongs to; none when it is unknown or ran out.
std::optional<PendingAuthorization> pendingFor(const PendingAuthorizations &pending, const QString &name,
                                               const QString &token, Timestamp now)
{
    const auto found = pending.find(DemoBackend::digestOf(token));
    if (token.isEmpty() || found == pending.end() || found->second.name != name || found->second.expiresAt < now)
        return std::nullopt;
    return found->second;
}

void addAuthorizationRoutes(Router &router, DemoBackend &backend)
{
    // In the state, so that a page opened before a restart of the server still answers.
    PendingAuthorizations *pending = &backend.state().authorizations;

    router.add("POST", QStringLiteral("api/v1/connectors/{}/authorization"), Access::session,
               [&backend, pending](const Call &call) {
        if (call.caller.demoSession)
            return demoReadOnly();
        const QString &name = call.ids[0];
        connectable(backend, name);
        if (!webAuthorized().contains(name))
            return HttpReply::error(409, QStringLiteral("Garmin Connect verbindest du mit deinem Garmin-Konto."));
        const QByteArray host = call.request.header("Host");
        if (host.isEmpty())
            return HttpReply::error(400, QStringLiteral("Die Anfrage nennt keinen Host."));
        const Timestamp now = backend.now();
        std::erase_if(*pending, [&](const auto &entry) { return entry.second.expiresAt < now; });
        const QString token = DemoBackend::newToken();
        (*pending)[DemoBackend::digestOf(token)] = {name, now + authorizationLifetime};
        backend.changed();
        // The browser reaches this server where the app did.
        QUrl url(QStringLiteral("http://") + QString::fromLatin1(host));
        url.setPath(QStringLiteral("/connectors/%1/authorize").arg(name));
        url.setQuery(QUrlQuery{{QStringLiteral("request"), token}});
        return HttpReply::record(ConnectorAuthorization{url.toString(QUrl::FullyEncoded)});
    });

    router.add("GET", QStringLiteral("connectors/{}/authorize"), Access::open, [&backend, pending](const Call &call) {
        const QString &name = call.ids[0];
        const QString token = call.request.queryValue(QStringLiteral("request")).value_or(QString());
        if (!pendingFor(*pending, name, token, backend.now()))
            return expiredPage();
        const QString service = webAuthorized().at(name).toHtmlEscaped();
        return HttpReply::page(
            QStringLiteral("%1 mit Brevaro verbinden").arg(service),
            QStringLiteral("<p>Brevaro Demo möchte deine Daten von %1 lesen, bis du die Verbindung in der App "
                           "trennst. Auf dem Demo-Server kommen dabei keine echten Daten an.</p>"
                           "<form method=\"post\"><input type=\"hidden\" name=\"request\" value=\"%2\">"
                           "<p><button name=\"decision\" value=\"allow\">Erlauben</button> "
                           "<button name=\"decision\" value=\"deny\">Ablehnen</button></p></form>")
                .arg(service, token.toHtmlEscaped()));
    });

    // The answer goes back to the app under its own scheme, as a real service's callback does.
    router.add("POST", QStringLiteral("connectors/{}/authorize"), Access::open, [&backend, pending](const Call &call) {
        const QString &name = call.ids[0];
        const QUrlQuery form(QString::fromUtf8(call.request.body).replace(u'+', u' '));
        const QString token = form.queryItemValue(QStringLiteral("request"), QUrl::FullyDecoded);
        if (!pendingFor(*pending, name, token, backend.now()))
            return expiredPage();
        pending->erase(DemoBackend::digestOf(token));
        backend.changed();
        const bool allowed = form.queryItemValue(QStringLiteral("decision")) == u"allow";
        if (allowed)
            keepConnected(backend, name, true);
        QUrl callback(QStringLiteral("torvane://connectors"));
        callback.setQuery(QUrlQuery{{QStringLiteral("status"), allowed ? QStringLiteral("ok") : QStringLiteral("denied")},
                                    {QStringLiteral("connector"), name}});
        return HttpReply{{303, {{"Location", callback.toString(QUrl::FullyEncoded).toUtf8()}}, {}}};
    });
}

} // namespace

void addConnectorRoutes(Router &router, DemoBackend &backend)
{
    router.add("GET", QStringLiteral("api/v1/connectors"), Access::session, [&backend](const Call &) {
        std::vector<ConnectorStatus> list{appleHealthConnector(backend.state(), backend.uploads())};
        for (const ConnectorStatus &seeded : backend.dataset().connectors)
            list.push_back(shown(seeded, backend.state().connectors));
        return HttpReply::record(list);
    });

    // The outside sources of the demo are always up to date: a sync has nothing to fetch, but a
    // connected source's sync took place now.
    for (const QString &path : {QStringLiteral("api/v1/sync/refresh"), QStringLiteral("api/v1/sync/demo")}) {
        router.add("POST", path, Access::session,
                   [](const Call &) { return HttpReply::record(APIStatus{QStringLiteral("ok"), 0}); });
    }
    router.add("POST", QStringLiteral("api/v1/sync/{}"), Access::session, [&backend](const Call &call) {
        const auto &seeded = backend.dataset().connectors;
        const auto source = std::find_if(seeded.begin(), seeded.end(),
                                         [&](const ConnectorStatus &c) { return c.name == call.ids.value(0); });
        if (source != seeded.end() && shown(*source, backend.state().connectors).state == u"connected") {
            ConnectorState &state = backend.state().connectors[source->name];
            state.connected = true;
            state.lastSyncAt = backend.now();
            backend.changed();
        }
        return HttpReply::record(APIStatus{QStringLiteral("ok"), 0});
    });

    addAuthorizationRoutes(router, backend);

    // The credentials only have to be there: the demo signs in to no Garmin account and keeps none of them.
    router.add("POST", QStringLiteral("api/v1/connectors/garmin/connect"), Access::session, [&backend](const Call &call) {
        if (call.caller.demoSession)
            return demoReadOnly();
        connectable(backend, garmin);
        const auto credentials = decodeBody<GarminConnectCredentials>(call.request);
        if (credentials.email.trimmed().isEmpty() || credentials.password.isEmpty())
            return HttpReply::error(422, QStringLiteral("Bitte gib die E-Mail-Adresse und das Passwort deines "
                                                        "Garmin-Kontos an."));
        keepConnected(backend, garmin, true);
        return HttpReply::record(APIStatus{QStringLiteral("ok"), 0});
    });

    router.add("DELETE", QStringLiteral("api/v1/connectors/{}"), Access::session, [&backend](const Call &call) {
        if (call.caller.demoSession)
            return demoReadOnly();
        keepConnected(backend, connectable(backend, call.ids[0]).name, false);
        return HttpReply::noContent();
    });
}

} // namespace brevaro::demo
