#pragma once

#include "dashboard/MeasurementsViewModel.h"
#include "dashboard/RoutingViewModel.h"
#include "dashboard/ConnectorsViewModel.h"
#include "healthkit/HealthKitBridge.h"
#include "model/WallClock.h"
#include "ui/ScreenTasks.h"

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
class DataViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Wird vom Menü geöffnet")
    Q_PROPERTY(QStringList sectionLabels READ sectionLabels CONSTANT)
    Q_PROPERTY(int sectionIndex READ sectionIndex WRITE setSectionIndex NOTIFY sectionChanged)
    Q_PROPERTY(brevaro::MeasurementsViewModel *measurements READ measurements NOTIFY sectionChanged)
    Q_PROPERTY(brevaro::RoutingViewModel *routing READ routing NOTIFY sectionChanged)
    Q_PROPERTY(brevaro::ConnectorsViewModel *connectors READ connectors NOTIFY sectionChanged)

public:
    static constexpr auto sectionKey = "dataSection";
    // Raw values, in segment order.
    static const QStringList sectionValues;

    DataViewModel(TorvaneStore &store, ConnectorFlows &flows, const QString &initialSection,
                    ConnectorsViewModel::UrlOpener opener, WallClock clock = {}, QObject *parent = nullptr);

    static QStringList sectionLabels();
    int sectionIndex() const;
    void setSectionIndex(int index);
    QString section() const;
    MeasurementsViewModel *measurements() const { return m_measurements.get(); }
    RoutingViewModel *routing() const { return m_routing.get(); }
    ConnectorsViewModel *connectors() const { return m_connectors.get(); }
    // The health bridge of the connectors' Apple Health card.
    void setHealthKit(HealthKitBridge *healthKit);

Q_SIGNALS:
    void sectionChanged();

private:
    void buildSection();

    TorvaneStore &m_store;
    ConnectorFlows &m_flows;
    ConnectorsViewModel::UrlOpener m_opener;
    WallClock m_clock;
    QString m_initial;
    // The shown section's view-model; the section's view lets go of the one before it goes.
    OpenedDetail<MeasurementsViewModel> m_measurements{[this] { Q_EMIT sectionChanged(); }};
    OpenedDetail<RoutingViewModel> m_routing{[this] { Q_EMIT sectionChanged(); }};
    OpenedDetail<ConnectorsViewModel> m_connectors{[this] { Q_EMIT sectionChanged(); }};
    QPointer<HealthKitBridge> m_healthKit;
};

} // namespace brevaro
