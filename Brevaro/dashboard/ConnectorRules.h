#pragma once

#include "model/ConnectorRecords.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

// How connectors are named and what may be done with them, on the overview and the connectors
// screen.
namespace brevaro::dashboard {

// Overview row: display name ("Garmin Health API" ...), else the name capitalised.
QString syncRowDisplayName(const QString &name);
// Connectors screen card: display name and symbol.
QString connectorDisplayName(const QString &name);
QString connectorSymbolName(const QString &name);

// The completeness line of a synchronisation row; absent for "not_applicable".
struct SyncCheckLine
{
    QString label;
    QString symbol;
    QColor color;
};
std::optional<SyncCheckLine> syncCheckLine(const std::optional<QString> &syncCheck);

// "1.234 Objekte · 12.345 Messwerte · 0 Workouts · 0 Ernährung", grouped the German way always.
QString connectorCountsText(const ConnectorStatus &connector);

// What a connector card offers, first matching rule.
enum class ConnectorAction { demoNotice, syncAndDisconnect, garminSignIn, secureConnect, officialInfo, none };
ConnectorAction connectorAction(const ConnectorStatus &connector, bool demoSession);
// The information page when it is a usable http(s) address.
std::optional<QUrl> officialInfoURL(const ConnectorStatus &connector);

// The runner label of a sync: "Garmin-Synchronisation".
QString syncLabel(const QString &name);

// A status callback counts only when its first "status" item is exactly "ok".
bool callbackSucceeded(const QUrl &callback);

} // namespace brevaro::dashboard
