#pragma once

#include "dashboard/MeasurementsModel.h"
#include "dashboard/RoutingModel.h"
#include "dashboard/ConnectorsModel.h"
#include "dashboard/DashboardClock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class ConnectorFlows;
class TorvaneStore;

// The data screen: a switch between the measurements grid, data routing and the connectors. The
// chosen section is kept under "dataSection"; every opening starts with the opener's section.
// Each section's model is made fresh when the section is chosen.
class DataScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird vom Menü geöffnet")
    Q_PROPERTY(QStringList sectionLabels READ sectionLabels CONSTANT)
    Q_PROPERTY(int sectionIndex READ sectionIndex WRITE setSectionIndex NOTIFY sectionChanged)
    Q_PROPERTY(brevaro::MeasurementsModel *measurements READ measurements NOTIFY sectionChanged)
    Q_PROPERTY(brevaro::RoutingModel *routing READ routing NOTIFY sectionChanged)
    Q_PROPERTY(brevaro::ConnectorsModel *connectors READ connectors NOTIFY sectionChanged)

public:
    static constexpr auto sectionKey = "dataSection";
    // Raw values, in segment order.
    static const QStringList sectionValues;

    DataScreenModel(TorvaneStore &store, ConnectorFlows &flows, const QString &initialSection,
                    ConnectorsModel::UrlOpener opener, DashboardClock clock = {}, QObject *parent = nullptr);

    static QStringList sectionLabels();
    int sectionIndex() const;
    void setSectionIndex(int index);
    QString section() const;
    MeasurementsModel *measurements() const { return m_measurements; }
    RoutingModel *routing() const { return m_routing; }
    ConnectorsModel *connectors() const { return m_connectors; }

Q_SIGNALS:
    void sectionChanged();

private:
    void buildSection();

    TorvaneStore &m_store;
    ConnectorFlows &m_flows;
    ConnectorsModel::UrlOpener m_opener;
    DashboardClock m_clock;
    QString m_initial;
    QPointer<MeasurementsModel> m_measurements;
    QPointer<RoutingModel> m_routing;
    QPointer<ConnectorsModel> m_connectors;
};

} // namespace brevaro
