/*
 * Maps server connector names and states to display names, symbols, status lines, count texts and
 * the action a card offers, and reads the authorisation callback. The functions keep no state and
 * depend only on their arguments and the app's colours. Unknown names fall back to the capitalised
 * name or the link symbol, and unknown sync checks fall back to "Nicht geprüft".
 */
#include "dashboard/ConnectorRules.h"

#include "dashboard/MetricRules.h"
#include "ui/AppColors.h"

#include <QLocale>
#include <QUrlQuery>

namespace brevaro::dashboard {

QString syncRowDisplayName(const QString &name)
{
    // Matches are exact and case-sensitive; "Garmin" with a capital G falls through to
    // capitalized.
    if (name == u"garmin")
        return QStringLiteral("Garmin Health API");
    if (name == u"garmin_personal")
        return QStringLiteral("Garmin Helper");
    if (name == u"bosch_flow")
        return QStringLiteral("Bosch eBike Flow");
    if (name == u"apple_health")
        return QStringLiteral("Apple Health");
    if (name == u"withings")
        return QStringLiteral("Withings");
    if (name == u"openai_coach")
        return QStringLiteral("OpenAI Coach");
    return capitalized(name);
}

QString connectorDisplayName(const QString &name)
{
    // Garmin and Strava get card names that differ from the overview; other names reuse
    // syncRowDisplayName, so "garmin_personal" reads "Garmin Helper" in both places.
    if (name == u"garmin")
        return QStringLiteral("Garmin Connect");
    if (name == u"strava")
        return QStringLiteral("Strava");
    return syncRowDisplayName(name);
}

QString connectorSymbolName(const QString &name)
{
    if (name == u"garmin")
        return QStringLiteral("figure.run");
    if (name == u"bosch_flow")
        return QStringLiteral("bicycle");
    if (name == u"apple_health")
        return QStringLiteral("heart.text.square.fill");
    if (name == u"withings")
        return QStringLiteral("scalemass.fill");
    if (name == u"strava")
        return QStringLiteral("figure.outdoor.cycle");
    if (name == u"openai_coach")
        return QStringLiteral("sparkles");
    return QStringLiteral("link");
}

std::optional<SyncCheckLine> syncCheckLine(const std::optional<QString> &syncCheck)
{
    // An absent check becomes an empty code, which matches no case and yields "Nicht geprüft".
    const QString code = syncCheck.value_or(QString());
    if (code == u"not_applicable")
        return std::nullopt;
    const QColor orange = AppColors::warningOrange();
    if (code == u"ok")
        return SyncCheckLine{QStringLiteral("Sync OK"), QStringLiteral("checkmark.seal.fill"), AppColors::accentGreen()};
    if (code == u"dirty")
        return SyncCheckLine{QStringLiteral("Unvollständig"), QStringLiteral("exclamationmark.triangle.fill"),
                             AppColors::urgentRed()};
    if (code == u"action_required")
        return SyncCheckLine{QStringLiteral("Datenfreigabe nötig"), QStringLiteral("exclamationmark.triangle.fill"),
                             orange};
    if (code == u"running")
        return SyncCheckLine{QStringLiteral("Erstsynchronisierung läuft"),
                             QStringLiteral("arrow.triangle.2.circlepath"), orange};
    if (code == u"resyncing")
        return SyncCheckLine{QStringLiteral("Neusynchronisierung läuft"),
                             QStringLiteral("arrow.triangle.2.circlepath"), orange};
    return SyncCheckLine{QStringLiteral("Nicht geprüft"), QStringLiteral("questionmark.circle"),
                         AppColors::secondaryText()};
}

QString connectorCountsText(const ConnectorStatus &connector)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Missing counts print as 0, and the fixed German locale groups thousands with dots: 12345
    // gives "12.345".
    const auto count = [&](const std::optional<qint64> &value) { return german.toString(value.value_or(0)); };
    return count(connector.objectCount) + QStringLiteral(" Objekte · ") + count(connector.measurementCount)
           + QStringLiteral(" Messwerte · ") + count(connector.workoutCount) + QStringLiteral(" Workouts · ")
           + count(connector.nutritionCount) + QStringLiteral(" Ernährung");
}

ConnectorAction connectorAction(const ConnectorStatus &connector, bool demoSession)
{
    // Demo takes precedence over every other rule.
    if (demoSession)
        return ConnectorAction::demoNotice;
    const QString &name = connector.name;
    // The connected check uses displayState, while the sign-in and connect rules below read the
    // raw state.
    const QString display = connector.displayState();
    static const QStringList syncable{QStringLiteral("garmin"), QStringLiteral("bosch_flow"),
                                      QStringLiteral("withings"), QStringLiteral("strava")};
    static const QStringList connectedStates{QStringLiteral("connected"),       QStringLiteral("initial_sync"),
                                             QStringLiteral("needs_resync"),    QStringLiteral("resyncing"),
                                             QStringLiteral("syncing_history"), QStringLiteral("data_sharing_required")};
    // Example: withings with display state resyncing gets sync and disconnect; withings with state
    // ready reaches secureConnect.
    if (syncable.contains(name) && connectedStates.contains(display))
        return ConnectorAction::syncAndDisconnect;
    // Garmin offers credential sign-in only from ready, while strava, withings and bosch_flow also
    // offer connect from not_connected.
    if (name == u"garmin" && connector.state == u"ready")
        return ConnectorAction::garminSignIn;
    if (name != u"garmin" && syncable.contains(name)
        && (connector.state == u"ready" || connector.state == u"not_connected"))
        return ConnectorAction::secureConnect;
    // Non-syncable connectors, such as apple_health, can at most link to an info page, and only
    // when its address parses.
    if (officialInfoURL(connector))
        return ConnectorAction::officialInfo;
    return ConnectorAction::none;
}

std::optional<QUrl> officialInfoURL(const ConnectorStatus &connector)
{
    if (!connector.actionUrl)
        return std::nullopt;
    const QUrl url(*connector.actionUrl, QUrl::StrictMode);
    // Any scheme that starts with "http" passes, which covers http and https.
    if (!url.isValid() || !url.scheme().startsWith(u"http"))
        return std::nullopt;
    return url;
}

QString syncLabel(const QString &name)
{
    return capitalized(name) + QStringLiteral("-Synchronisation");
}

bool callbackSucceeded(const QUrl &callback)
{
    // A callback without any query counts as failure.
    if (!callback.hasQuery())
        return false;
    const QUrlQuery query(callback);
    // The first status item decides, so a later status=ok after status=error does not count.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"status")
            return value == u"ok";
    }
    return false;
}

} // namespace brevaro::dashboard
