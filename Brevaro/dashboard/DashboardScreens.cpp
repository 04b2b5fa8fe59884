/*
 * Answers the shell's requests for a dashboard screen's QML address and a fresh view-model. The
 * constructor keeps the store, one ConnectorFlows shared by the data and workout models, the URL
 * opener and the clock. Values given to the setters are handed to each overview or data model when
 * it is made, so they must be set before the screen is created.
 */
#include "dashboard/DashboardScreens.h"

#include "dashboard/DataViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/WorkoutsViewModel.h"
#include "platform/AuthenticationSession.h"

namespace brevaro {

DashboardScreens::DashboardScreens(TorvaneStore &store, AuthenticationSession *authentication,
                                   ConnectorsViewModel::UrlOpener opener, DashboardClock clock,
                                   CoachRiskSource *coach, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_flows(store, authentication)
    , m_opener(opener ? std::move(opener) : ConnectorsViewModel::UrlOpener(&AuthenticationSession::openInSystemBrowser))
    , m_clock(std::move(clock))
    , m_coach(coach)
{
}

QUrl DashboardScreens::screenUrl(const QString &screen)
{
    static const QString base = QStringLiteral("qrc:/qt/qml/Brevaro/Dashboard/");
    if (screen == u"overview")
        return QUrl(base + QStringLiteral("DashboardView.qml"));
    if (screen == u"data")
        return QUrl(base + QStringLiteral("DataView.qml"));
    if (screen == u"workouts")
        return QUrl(base + QStringLiteral("WorkoutsView.qml"));
    return {};
}

QObject *DashboardScreens::createModel(const QString &screen, const QString &argument, QObject *owner)
{
    if (screen == u"overview") {
        auto *model = new DashboardViewModel(m_store, m_clock, m_coach, owner);
        model->setSleepSync(m_sleepSync);
        model->setHealthKit(m_healthKit);
        model->setAlertConfirmation(m_alertConfirmation);
        // Only the overview starts its loads here, and only after its sleep sync, health bridge
        // and alert confirmation are set.
        model->appear();
        return model;
    }
    if (screen == u"data") {
        auto *model = new DataViewModel(m_store, m_flows, argument, m_opener, m_clock, owner);
        model->setHealthKit(m_healthKit);
        return model;
    }
    if (screen == u"workouts")
        return new WorkoutsViewModel(m_store, m_flows, owner);
    return nullptr;
}

} // namespace brevaro
