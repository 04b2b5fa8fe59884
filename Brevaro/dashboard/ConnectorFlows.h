#pragma once

#include "model/SleepWorkoutRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace brevaro {

class AuthenticationSession;
class TorvaneStore;

// The store's operations behind the connectors screen: web authorisation of a connector, the
// personal Garmin import, a server-side sync with one later look at its progress, disconnection,
// and the full read of one workout. Each ends by publishing the server's connector list.
class ConnectorFlows : public QObject
{
    Q_OBJECT

public:
    // The app's own scheme for the authorisation callback.
    static constexpr auto callbackScheme = "torvane";
    // The second look at a sync the server continues in the background.
    static constexpr std::chrono::seconds backgroundReloadDelay{8};

    // `authentication` null: every authorisation fails to start.
    ConnectorFlows(TorvaneStore &store, AuthenticationSession *authentication, QObject *parent = nullptr);

    QCoro::Task<void> connectConnector(QString name);
    QCoro::Task<void> connectGarmin(QString email, QString password, QString mfaCode);
    // Runs the sync through the action runner under "<Name>-Synchronisation"; true when it ran
    // and succeeded.
    QCoro::Task<bool> startConnectorSync(QString name);
    QCoro::Task<void> syncConnector(QString name);
    QCoro::Task<void> disconnectConnector(QString name);
    // The workout with all its variables and its track; none after a failure (reported).
    QCoro::Task<std::optional<Workout>> loadWorkoutDetail(QString id);

    // Number of background reloads waiting or running (tests).
    int pendingBackgroundReloads() const { return m_backgroundReloads; }

private:
    static QCoro::Task<void> syncIfAlive(QPointer<ConnectorFlows> self, QString name);
    QCoro::Task<void> reloadConnectors();
    // After the delay, reloads the list only while the session and user are those of the sync.
    static QCoro::Task<void> reloadConnectorsAfterDelay(QPointer<ConnectorFlows> self, QUuid generation,
                                                        std::optional<QString> userID);

    TorvaneStore &m_store;
    QPointer<AuthenticationSession> m_authentication;
    int m_backgroundReloads = 0;
};

} // namespace brevaro
