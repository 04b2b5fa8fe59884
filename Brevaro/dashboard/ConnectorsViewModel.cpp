#include "dashboard/ConnectorsViewModel.h"

#include "dashboard/ConnectorFlows.h"
#include "dashboard/ConnectorRules.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"

#include <QDateTime>
#include <QLocale>

namespace brevaro {

using namespace dashboard;

namespace {

QString actionCode(ConnectorAction action)
{
    switch (action) {
    case ConnectorAction::demoNotice:
        return QStringLiteral("demo");
    case ConnectorAction::syncAndDisconnect:
        return QStringLiteral("sync");
    case ConnectorAction::garminSignIn:
        return QStringLiteral("garmin");
    case ConnectorAction::secureConnect:
        return QStringLiteral("connect");
    case ConnectorAction::officialInfo:
        return QStringLiteral("info");
    case ConnectorAction::none:
        break;
    }
    return QStringLiteral("none");
}

QVariantMap symbolText(const char *symbol, const QString &text)
{
    return {{QStringLiteral("symbol"), QString::fromLatin1(symbol)}, {QStringLiteral("text"), text}};
}

} // namespace

ConnectorsViewModel::ConnectorsViewModel(TorvaneStore &store, ConnectorFlows &flows, UrlOpener opener, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_flows(flows)
    , m_opener(std::move(opener))
{
    connect(&store, &TorvaneStore::connectorsChanged, this, &ConnectorsViewModel::cardsChanged);
    connect(&store, &TorvaneStore::isDemoSessionChanged, this, &ConnectorsViewModel::cardsChanged);
}

QVariantList ConnectorsViewModel::cards() const
{
    QVariantList cards;
    const QLocale locale;
    for (const ConnectorStatus &c : m_store.connectors()) {
        cards.append(QVariantMap{
            {QStringLiteral("name"), c.name},
            {QStringLiteral("title"), connectorDisplayName(c.name)},
            {QStringLiteral("symbol"), connectorSymbolName(c.name)},
            {QStringLiteral("state"), c.displayState()},
            {QStringLiteral("detail"), c.detail},
            {QStringLiteral("lastSync"), c.lastSyncAt ? QStringLiteral("Letzter Sync: ")
                                                            + locale.toString(toQDateTime(*c.lastSyncAt).toLocalTime(),
                                                                              QLocale::ShortFormat)
                                                      : QString()},
            {QStringLiteral("action"), actionCode(connectorAction(c, m_store.isDemoSession()))},
        });
    }
    return cards;
}

QVariantList ConnectorsViewModel::limits()
{
    return {
        symbolText("iphone", QStringLiteral("Apple Health wird nur lokal über HealthKit beschrieben.")),
        symbolText("person.badge.key", QStringLiteral("Garmin Connect wird als persönlicher, inoffizieller Import mit "
                                                      "verschlüsselter Sitzung gelesen.")),
        symbolText("bicycle", QStringLiteral("Bosch eBike Flow wird über die offizielle EU Data Act API gelesen. Pro "
                                             "Fahrt liefert die Smart-System-API keinen tatsächlich verwendeten "
                                             "Unterstützungsmodus; angezeigt wird die aktuelle Radkonfiguration.")),
        symbolText("arrow.down.circle", QStringLiteral("Withings wird über seine offizielle API gelesen; beliebige "
                                                       "externe Werte können nicht direkt geschrieben werden.")),
    };
}

QVariantList ConnectorsViewModel::flowRows()
{
    const auto node = [](const char *symbol, const char *title) {
        return QVariantMap{{QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                           {QStringLiteral("title"), QString::fromUtf8(title)}};
    };
    // kind "pair": a source, an arrow and a destination node, or the text `toText`; "down": an
    // arrow downwards; "divider": a line.
    const auto row = [](QVariantMap from, QVariantMap to, QString toText = {}) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("pair")}, {QStringLiteral("from"), from},
                           {QStringLiteral("to"), to}, {QStringLiteral("toText"), toText}};
    };
    const auto separator = [](const char *kind) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("from"), QVariantMap{}},
                           {QStringLiteral("to"), QVariantMap{}}, {QStringLiteral("toText"), QString()}};
    };
    const QVariantMap brevaro = node("point.3.connected.trianglepath.dotted", "Brevaro");
    return {
        row(node("figure.run", "Garmin"), brevaro),
        row(node("bicycle", "Bosch Flow"), brevaro),
        separator("down"),
        row(node("iphone", "iOS Bridge"), node("heart.text.square.fill", "Apple Health")),
        separator("divider"),
        row(node("scalemass.fill", "Withings"), {}, QStringLiteral("offizieller Abruf zu Brevaro")),
    };
}

void ConnectorsViewModel::setGarminEmail(const QString &text)
{
    if (text == m_garminEmail)
        return;
    m_garminEmail = text;
    Q_EMIT garminChanged();
}

void ConnectorsViewModel::setGarminPassword(const QString &text)
{
    if (text == m_garminPassword)
        return;
    m_garminPassword = text;
    Q_EMIT garminChanged();
}

void ConnectorsViewModel::setGarminMFA(const QString &text)
{
    if (text == m_garminMFA)
        return;
    m_garminMFA = text;
    Q_EMIT garminChanged();
}

QCoro::Task<bool> ConnectorsViewModel::runBlocking(QString label, std::function<QCoro::Task<void>()> operation)
{
    TorvaneStore *store = &m_store;
    TorvaneStore::Operation work = std::move(operation);
    const bool succeeded = co_await store->runAction(std::move(label), true, std::move(work));
    co_return succeeded;
}

void ConnectorsViewModel::connectService(const QString &name)
{
    ConnectorFlows *flows = &m_flows;
    auto run = runBlocking(QStringLiteral("Connector-Autorisierung"), [flows, name] { return flows->connectConnector(name); });
    Q_UNUSED(run);
}

void ConnectorsViewModel::syncService(const QString &name)
{
    auto run = m_flows.startConnectorSync(name);
    Q_UNUSED(run);
}

void ConnectorsViewModel::disconnectService(const QString &name)
{
    ConnectorFlows *flows = &m_flows;
    auto run = runBlocking(QStringLiteral("Verbindung trennen"), [flows, name] { return flows->disconnectConnector(name); });
    Q_UNUSED(run);
}

void ConnectorsViewModel::openInformation(const QString &name)
{
    for (const ConnectorStatus &c : m_store.connectors()) {
        if (c.name != name)
            continue;
        if (const auto url = officialInfoURL(c); url && m_opener)
            m_opener(*url);
        return;
    }
}

void ConnectorsViewModel::openGarminLogin()
{
    m_showGarminLogin = true;
    Q_EMIT garminChanged();
}

void ConnectorsViewModel::cancelGarminLogin()
{
    m_showGarminLogin = false;
    Q_EMIT garminChanged();
}

void ConnectorsViewModel::submitGarminLogin()
{
    auto work = importGarmin();
    Q_UNUSED(work);
}

QCoro::Task<void> ConnectorsViewModel::importGarmin()
{
    QPointer<ConnectorsViewModel> self(this);
    ConnectorFlows *flows = &m_flows;
    const QString email = m_garminEmail;
    const QString password = m_garminPassword;
    const QString mfa = m_garminMFA;
    std::function<QCoro::Task<void>()> operation = [flows, email, password, mfa] {
        return flows->connectGarmin(email, password, mfa);
    };
    const QString label = QStringLiteral("Garmin Connect");
    const bool succeeded = co_await runBlocking(label, std::move(operation));
    if (!self)
        co_return;
    // Declined because another action ran, or failed: the sheet stays with what was typed.
    if (!succeeded)
        co_return;
    m_garminPassword.clear();
    m_garminMFA.clear();
    m_showGarminLogin = false;
    Q_EMIT garminChanged();
}

} // namespace brevaro
