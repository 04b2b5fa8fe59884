/*
 * Builds the one live view-model of the data screen from a section value kept in the store's
 * settings. The constructor checks the opener's section, writes it to settings and builds it.
 * setSectionIndex writes the new value and rebuilds, and section() reads settings back, falling
 * back to the initial value when the stored one is not in sectionValues. buildSection closes all
 * three slots before it opens the one that matches, and the health bridge is passed to the
 * connectors model whenever that model exists.
 */
#include "dashboard/DataViewModel.h"

#include "dashboard/MeasurementsViewModel.h"
#include "dashboard/RoutingViewModel.h"
#include "store/TorvaneStore.h"

namespace brevaro {

const QStringList DataViewModel::sectionValues{QStringLiteral("measurements"), QStringLiteral("routing"),
                                                 QStringLiteral("connectors")};

DataViewModel::DataViewModel(TorvaneStore &store, ConnectorFlows &flows, const QString &initialSection,
                                 ConnectorsViewModel::UrlOpener opener, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_flows(flows)
    , m_opener(std::move(opener))
    , m_clock(std::move(clock))
    , m_initial(sectionValues.contains(initialSection) ? initialSection : sectionValues.first())
{
    // Every opening shows the opener's section.
    store.settings().setValue(QString::fromLatin1(sectionKey), m_initial);
    buildSection();
}

QStringList DataViewModel::sectionLabels()
{
    return {QStringLiteral("Messwerte"), QStringLiteral("Routen"), QStringLiteral("Dienste")};
}

QString DataViewModel::section() const
{
    const QString stored = m_store.settings().value(QString::fromLatin1(sectionKey)).toString();
    // A stored value outside sectionValues gives the initial section, so sectionIndex never sees
    // an unknown string.
    return sectionValues.contains(stored) ? stored : m_initial;
}

int DataViewModel::sectionIndex() const
{
    return int(sectionValues.indexOf(section()));
}

void DataViewModel::setSectionIndex(int index)
{
    // Out-of-range indices and a tap on the current section are ignored, so the shown model is not
    // thrown away and rebuilt.
    if (index < 0 || index >= sectionValues.size() || index == sectionIndex())
        return;
    m_store.settings().setValue(QString::fromLatin1(sectionKey), sectionValues[index]);
    buildSection();
}

void DataViewModel::setHealthKit(HealthKitBridge *healthKit)
{
    m_healthKit = healthKit;
    // While another section is shown there is no connectors model; buildSection applies the kept
    // bridge when connectors opens.
    if (ConnectorsViewModel *connectors = m_connectors.get())
        connectors->healthKit()->setHealthKit(healthKit);
}

void DataViewModel::buildSection()
{
    // All three are closed first, so at most the one opened below exists; the else branch covers
    // "connectors".
    m_measurements.close();
    m_routing.close();
    m_connectors.close();
    const QString current = section();
    if (current == u"measurements") {
        // The measurements model starts loading as soon as it is made.
        m_measurements.open(this, m_store, m_clock)->appear();
    } else if (current == u"routing") {
        m_routing.open(this, m_store);
    } else {
        auto *connectors = new ConnectorsViewModel(m_store, m_flows, m_opener, this);
        connectors->healthKit()->setHealthKit(m_healthKit);
        m_connectors.show(connectors);
    }
}

} // namespace brevaro
