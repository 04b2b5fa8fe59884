#pragma once

#include "healthkitui/HealthKitAuthorizationModel.h"
#include "dashboard/DashboardRows.h"
#include "model/RecordListModel.h"
#include "store/ActionNote.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace brevaro {

class ConnectorFlows;
class TorvaneStore;

// The connectors section: the data flow, this device's Apple Health release and sync master, one
// card per connector with the actions its state allows, the integrations' limits, and the Garmin
// Connect sign-in sheet.
class ConnectorsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird mit dem Datenbildschirm erzeugt")
    Q_PROPERTY(QAbstractItemModel *flowRows READ flowRows CONSTANT)
    Q_PROPERTY(brevaro::HealthKitAuthorizationModel *healthKit READ healthKit CONSTANT)
    Q_PROPERTY(QAbstractItemModel *cards READ cards CONSTANT)
    Q_PROPERTY(QAbstractItemModel *limits READ limits CONSTANT)
    Q_PROPERTY(bool showGarminLogin READ showGarminLogin NOTIFY garminChanged)
    Q_PROPERTY(QString garminEmail READ garminEmail WRITE setGarminEmail NOTIFY garminChanged)
    Q_PROPERTY(QString garminPassword READ garminPassword WRITE setGarminPassword NOTIFY garminChanged)
    Q_PROPERTY(QString garminMFA READ garminMFA WRITE setGarminMFA NOTIFY garminChanged)
    Q_PROPERTY(bool canSubmitGarmin READ canSubmitGarmin NOTIFY garminChanged)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    ConnectorsViewModel(TorvaneStore &store, ConnectorFlows &flows, UrlOpener opener, QObject *parent = nullptr);

    QAbstractItemModel *flowRows() { return &m_flowRows; }
    // The "Apple Health" card, with its sync button.
    HealthKitAuthorizationModel *healthKit() { return &m_healthKit; }
    QAbstractItemModel *cards() { return &m_cards; }
    const std::vector<dashboard::ConnectorCardRow> &cardRows() const { return m_cards.rows(); }
    QAbstractItemModel *limits() { return &m_limits; }
    bool showGarminLogin() const { return m_showGarminLogin; }
    QString garminEmail() const { return m_garminEmail; }
    void setGarminEmail(const QString &text);
    QString garminPassword() const { return m_garminPassword; }
    void setGarminPassword(const QString &text);
    QString garminMFA() const { return m_garminMFA; }
    void setGarminMFA(const QString &text);
    bool canSubmitGarmin() const { return !m_garminEmail.isEmpty() && !m_garminPassword.isEmpty(); }

    Q_INVOKABLE void connectService(const QString &name);
    Q_INVOKABLE void syncService(const QString &name);
    Q_INVOKABLE void disconnectService(const QString &name);
    Q_INVOKABLE void openInformation(const QString &name);
    Q_INVOKABLE void openGarminLogin();
    Q_INVOKABLE void cancelGarminLogin();
    Q_INVOKABLE void submitGarminLogin();

    // The Garmin import; the sheet closes only when the runner ran it and it succeeded.
    QCoro::Task<void> importGarmin();

Q_SIGNALS:
    void garminChanged();

private:
    void rebuildCards();
    QCoro::Task<bool> runBlocking(QString label, std::function<QCoro::Task<void>()> operation);
    // Runs `action` (which hands its work to the store's runner) with its note on the card `name`.
    QCoro::Task<bool> runAtCard(QString name, std::function<QCoro::Task<bool>()> action);

    TorvaneStore &m_store;
    ConnectorFlows &m_flows;
    UrlOpener m_opener;
    bool m_showGarminLogin = false;
    QString m_garminEmail;
    QString m_garminPassword;
    QString m_garminMFA;
    ActionNote m_note;
    // The card whose button started the last action.
    QString m_notedCard;
    HealthKitAuthorizationModel m_healthKit;
    RowList<dashboard::ConnectorCardRow> m_cards{this};
    RowList<dashboard::SymbolTextRow> m_limits{this};
    RowList<dashboard::FlowLineRow> m_flowRows{this};
};

} // namespace brevaro
