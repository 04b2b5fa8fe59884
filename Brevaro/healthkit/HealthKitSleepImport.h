#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <stop_token>

namespace brevaro {

class HealthKitAccess;
class HealthKitReader;
class HealthKitSyncEngine;
class HealthKitSyncMaster;
class HealthKitWriter;
class HealthKitState;
class TorvaneStore;

// The quick sleep import: the last 31 days of sleep analysis up to the server, then the nights
// and the summary that the server computes from them.
class HealthKitSleepImport : public QObject
{
    Q_OBJECT

public:
    static constexpr auto noSleepMessage = "Apple Health hat keine lesbaren Schlafphasen der letzten 31 Tage "
                                           "geliefert. Prüfe den Lesezugriff für Schlaf auf diesem Gerät.";

    HealthKitSleepImport(TorvaneStore &store, HealthKitState &state, HealthKitSyncEngine &engine, HealthKitWriter &writer,
                         HealthKitReader &reader, HealthKitSyncMaster &syncMaster, HealthKitAccess &access,
                         QObject *parent = nullptr);
    ~HealthKitSleepImport() override;

    // `force` first asks for read access to sleep. Never throws; failures go to the connection error.
    QCoro::Task<void> syncSleep(bool force);

private:
    TorvaneStore &m_store;
    HealthKitState &m_state;
    HealthKitSyncEngine &m_engine;
    HealthKitWriter &m_writer;
    HealthKitReader &m_reader;
    HealthKitSyncMaster &m_syncMaster;
    HealthKitAccess &m_access;
    // Its requests end with it: they read the store's clocks.
    std::stop_source m_stop;
};

} // namespace brevaro
