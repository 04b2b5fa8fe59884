/*
 * Drives the connectors screen: it builds card rows from the store's connector list, holds the
 * Garmin sign-in sheet's fields, and starts the connect, sync and disconnect flows. Cards are
 * rebuilt on connector, demo, note and theme changes. Each card action goes through runAtCard,
 * which points the shared ActionNote at that card's name and brackets the action with begin and
 * end. Connect, disconnect and the Garmin import also go through runBlocking into the store's
 * action runner, while sync reaches the runner through ConnectorFlows. The static limit rows and
 * flow lines are set once in the constructor.
 */
#include "dashboard/ConnectorsViewModel.h"

#include "dashboard/ConnectorFlows.h"
#include "dashboard/ConnectorRules.h"
#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"

#include <QDateTime>
#include <QLocale>

namespace brevaro {

namespace {

QString actionCode(dashboard::ConnectorAction action)
{
    using namespace dashboard;
    // Maps the action to the code the cards use; none and any unlisted value give "none".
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

std::vector<dashboard::SymbolTextRow> limitRows()
{
    using namespace dashboard;
    return {
        {QStringLiteral("iphone"), QStringLiteral("Apple Health wird nur lokal über HealthKit beschrieben.")},
        {QStringLiteral("person.badge.key"), QStringLiteral("Garmin Connect wird als persönlicher, inoffizieller "
                                                            "Import mit verschlüsselter Sitzung gelesen.")},
        {QStringLiteral("bicycle"), QStringLiteral("Bosch eBike Flow wird über die offizielle EU Data Act API gelesen. "
                                                   "Pro Fahrt liefert die Smart-System-API keinen tatsächlich "
                                                   "verwendeten Unterstützungsmodus; angezeigt wird die aktuelle "
                                                   "Radkonfiguration.")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("Withings wird über seine offizielle API gelesen; "
                                                             "beliebige externe Werte können nicht direkt geschrieben "
                                                             "werden.")},
    };
}

std::vector<dashboard::FlowLineRow> flowLines()
{
    using namespace dashboard;
    const QString hub = QStringLiteral("point.3.connected.trianglepath.dotted");
    const QString brevaro = QStringLiteral("Brevaro");
    // A pair row carries either a target symbol and title or, as for Withings, only a target text.
    const auto pair = [](QString fromSymbol, QString fromTitle, QString toSymbol, QString toTitle, QString toText = {}) {
        return FlowLineRow{QStringLiteral("pair"), fromSymbol, fromTitle, toSymbol, toTitle, toText};
    };
    return {
        pair(QStringLiteral("figure.run"), QStringLiteral("Garmin"), hub, brevaro),
        pair(QStringLiteral("bicycle"), QStringLiteral("Bosch Flow"), hub, brevaro),
        {.kind = QStringLiteral("down")},
        pair(QStringLiteral("iphone"), QStringLiteral("iOS Bridge"), QStringLiteral("heart.text.square.fill"),
             QStringLiteral("Apple Health")),
        {.kind = QStringLiteral("divider")},
        pair(QStringLiteral("scalemass.fill"), QStringLiteral("Withings"), {}, {},
             QStringLiteral("offizieller Abruf zu Brevaro")),
    };
}

} // namespace

ConnectorsViewModel::ConnectorsViewModel(TorvaneStore &store, ConnectorFlows &flows, UrlOpener opener, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_flows(flows)
    , m_opener(std::move(opener))
    , m_note(store)
    , m_healthKit(store)
{
    using namespace dashboard;
    m_healthKit.setShowsSyncButtonAllowed(true);
    m_limits.setRows(limitRows());
    m_flowRows.setRows(flowLines());
    connect(&store, &TorvaneStore::connectorsChanged, this, &ConnectorsViewModel::rebuildCards);
    connect(&store, &TorvaneStore::isDemoSessionChanged, this, &ConnectorsViewModel::rebuildCards);
    connect(&m_note, &ActionNote::changed, this, &ConnectorsViewModel::rebuildCards);
    // Theme changes also rebuild every card.
    ThemeChanges::follow(this, [this] { rebuildCards(); });
    // The first build fills the cards from the store's current list.
    rebuildCards();
}

void ConnectorsViewModel::rebuildCards()
{
    using namespace dashboard;
    std::vector<ConnectorCardRow> cards;
    for (const ConnectorStatus &c : m_store.connectors()) {
        // The last sync time is converted to local time and shortened; a connector without one
        // gets an empty line. Only the card named in m_notedCard carries the note text.
        cards.push_back({
            .name = c.name,
            .displayName = connectorDisplayName(c.name),
            .symbol = connectorSymbolName(c.name),
            .statusCode = c.displayState(),
            .detail = c.detail,
            .lastSync = c.lastSyncAt ? QStringLiteral("Letzter Sync: ")
                                           + formatDateTime(toQDateTime(*c.lastSyncAt).toLocalTime(), DateStyle::Abbreviated, TimeStyle::Shortened)
                                     : QString(),
            .action = actionCode(connectorAction(c, m_store.isDemoSession())),
            .note = c.name == m_notedCard ? m_note.text() : QString(),
        });
    }
    m_cards.setRows(std::move(cards));
}

void ConnectorsViewModel::setGarminEmail(const QString &text)
{
    // The setters emit only on a real change, and all three fields share garminChanged.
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
    // The void task is wrapped as the store's Operation, and the runner's success flag becomes the
    // result.
    TorvaneStore::Operation work = std::move(operation);
    const bool succeeded = co_await store->runAction(std::move(label), true, std::move(work));
    co_return succeeded;
}

QCoro::Task<bool> ConnectorsViewModel::runAtCard(QString name, std::function<QCoro::Task<bool>()> action)
{
    QPointer<ConnectorsViewModel> self(this);
    // A busy runner refuses the action: the note stays on the card of the action before.
    if (!m_store.isBusy())
        m_notedCard = name;
    // begin and end bracket every action on the one shared note, whichever card it is shown on.
    m_note.begin();
    const bool succeeded = co_await action();
    // end is skipped when the view model was destroyed during the action, because m_note is one of
    // its members.
    if (self)
        self->m_note.end();
    co_return succeeded;
}

void ConnectorsViewModel::connectService(const QString &name)
{
    ConnectorFlows *flows = &m_flows;
    // The outer lambda captures this to reach runBlocking; the inner operation captures only the
    // flows pointer and the name.
    auto run = runAtCard(name, [this, flows, name] {
        return runBlocking(QStringLiteral("Connector-Autorisierung"), [flows, name] { return flows->connectConnector(name); });
    });
    Q_UNUSED(run);
}

void ConnectorsViewModel::syncService(const QString &name)
{
    ConnectorFlows *flows = &m_flows;
    // Sync skips runBlocking because startConnectorSync goes through the runner itself.
    auto run = runAtCard(name, [flows, name] { return flows->startConnectorSync(name); });
    Q_UNUSED(run);
}

void ConnectorsViewModel::disconnectService(const QString &name)
{
    ConnectorFlows *flows = &m_flows;
    auto run = runAtCard(name, [this, flows, name] {
        return runBlocking(QStringLiteral("Verbindung trennen"), [flows, name] { return flows->disconnectConnector(name); });
    });
    Q_UNUSED(run);
}

void ConnectorsViewModel::openInformation(const QString &name)
{
    using namespace dashboard;
    for (const ConnectorStatus &c : m_store.connectors()) {
        if (c.name != name)
            continue;
        // Nothing opens without a valid http(s) address and an opener, and the loop stops at the
        // first connector with that name.
        if (const auto url = officialInfoURL(c); url && m_opener)
            m_opener(*url);
        return;
    }
}

void ConnectorsViewModel::openGarminLogin()
{
    // The sheet's visibility shares garminChanged with the field values.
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
    // The fields are copied before the first await, so edits in the sheet while the request runs
    // do not change it.
    const QString email = m_garminEmail;
    const QString password = m_garminPassword;
    const QString mfa = m_garminMFA;
    // The sheet belongs to the Garmin card: its note says how the import went, not what an action
    // before it (a "Trennen") left there.
    std::function<QCoro::Task<bool>()> action = [this, flows, email, password, mfa] {
        return runBlocking(QStringLiteral("Garmin Connect"),
                           [flows, email, password, mfa] { return flows->connectGarmin(email, password, mfa); });
    };
    const QString card = QStringLiteral("garmin");
    const bool succeeded = co_await runAtCard(card, std::move(action));
    if (!self)
        co_return;
    // Declined because another action ran, or failed: the sheet stays with what was typed.
    if (!succeeded)
        co_return;
    // After success the password and code are cleared and the sheet closes; the email stays for
    // the next sign-in.
    m_garminPassword.clear();
    m_garminMFA.clear();
    m_showGarminLogin = false;
    Q_EMIT garminChanged();
}

} // namespace brevaro
