#pragma once

#include "dashboard/ConnectorFlows.h"
#include "dashboard/ConnectorsViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "model/WallClock.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class AuthenticationSession;
class CoachRiskSource;
class TorvaneStore;

// Where the app shell gets the screens of this folder: the QML file of a screen and its
// view-model, made from the store. Screens: "overview", "data" (argument: "measurements",
// "routing" or "connectors"), "workouts". Every screen file takes its view-model as the
// required property `model`.
class DashboardScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird in main() erzeugt")

public:
    // `authentication` is the session's browser sign-in (SessionManager::services().authentication);
    // `opener` opens outside pages (the system browser by default); `coach` gives the overview's
    // banner its warnings (none without it).
    DashboardScreens(TorvaneStore &store, AuthenticationSession *authentication,
                     ConnectorsViewModel::UrlOpener opener = {}, WallClock clock = {},
                     CoachRiskSource *coach = nullptr, QObject *parent = nullptr);

    // qrc URL of a screen's QML file; empty for an unknown screen.
    Q_INVOKABLE static QUrl screenUrl(const QString &screen);
    // A new view-model for the screen, owned by `owner` (the page that shows it); null for an
    // unknown screen.
    Q_INVOKABLE QObject *createModel(const QString &screen, const QString &argument = {}, QObject *owner = nullptr);

    ConnectorFlows &flows() { return m_flows; }
    // The overview's sleep import on the health-sync master.
    void setSleepSync(DashboardViewModel::SleepSync sync) { m_sleepSync = std::move(sync); }
    // The health bridge that the overview and the connectors' Apple Health card show.
    void setHealthKit(HealthKitBridge *healthKit) { m_healthKit = healthKit; }
    // The sheet that the overview's risk banner opens (the coach's, handed in by the app).
    void setAlertConfirmation(AlertConfirmation confirmation) { m_alertConfirmation = std::move(confirmation); }

private:
    TorvaneStore &m_store;
    ConnectorFlows m_flows;
    ConnectorsViewModel::UrlOpener m_opener;
    WallClock m_clock;
    DashboardViewModel::SleepSync m_sleepSync;
    QPointer<HealthKitBridge> m_healthKit;
    AlertConfirmation m_alertConfirmation;
    QPointer<CoachRiskSource> m_coach;
};

} // namespace brevaro
