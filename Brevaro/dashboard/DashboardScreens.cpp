#include "dashboard/DashboardScreens.h"

#include "dashboard/DataScreenModel.h"
#include "dashboard/OverviewModel.h"
#include "dashboard/WorkoutsModel.h"
#include "platform/AuthenticationSession.h"
#include "store/TorvaneStore.h"

namespace brevaro {

DashboardScreens::DashboardScreens(TorvaneStore &store, AuthenticationSession *authentication,
                                   ConnectorsModel::UrlOpener opener, DashboardClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_flows(store, authentication)
    , m_opener(opener ? std::move(opener) : ConnectorsModel::UrlOpener(&AuthenticationSession::openInSystemBrowser))
    , m_clock(std::move(clock))
{
}

QUrl DashboardScreens::screenUrl(const QString &screen)
{
    static const QString base = QStringLiteral("qrc:/qt/qml/Brevaro/Dashboard/");
    if (screen == u"overview")
        return QUrl(base + QStringLiteral("OverviewScreen.qml"));
    if (screen == u"data")
        return QUrl(base + QStringLiteral("DataScreen.qml"));
    if (screen == u"workouts")
        return QUrl(base + QStringLiteral("WorkoutsScreen.qml"));
    return {};
}

QObject *DashboardScreens::createModel(const QString &screen, const QString &argument, QObject *owner)
{
    if (screen == u"overview") {
        auto *model = new OverviewModel(m_store, m_clock, owner);
        model->appear();
        return model;
    }
    if (screen == u"data")
        return new DataScreenModel(m_store, m_flows, argument, m_opener, m_clock, owner);
    if (screen == u"workouts")
        return new WorkoutsModel(m_store, m_flows, owner);
    return nullptr;
}

} // namespace brevaro
