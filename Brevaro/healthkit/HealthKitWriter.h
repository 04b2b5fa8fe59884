#pragma once

#include "async/TaskHandle.h"
#include "model/BridgeRecords.h"
#include "model/Timestamp.h"
#include "platform/healthstore/HealthStore.h"
#include "store/StoreStates.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brevaro {

// How one page of the server's queue went: every queue id lands in exactly one list.
struct HealthKitQueueWriteResult
{
    std::vector<QString> written;
    std::vector<QString> failed;
    std::vector<QString> waitingForUnlock;
    // Queue ids not written because another program held the health store: neither acknowledged
    // nor failed, so that a later run writes them.
    std::vector<QString> retryLater;
    // The text of the latest failure in `failed`; empty when there was none.
    QString lastError;
};

// The app's one way into the health store for everything but reading samples: access, change
// notices, background delivery, writing the server's values and deleting the app's own samples.
// Lives on the main thread.
class HealthKitWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr auto workoutLedgerKey = "brevaro.healthkit.workout-sync-ids";
    static constexpr size_t workoutLedgerLimit = 20'000;

    HealthKitWriter(std::shared_ptr<HealthStore> store, QSettings &settings, QObject *parent = nullptr);

    const std::shared_ptr<HealthStore> &store() const { return m_store; }
    const std::set<QString> &importedWorkoutIDs() const { return m_importedWorkoutIDs; }
    // Told at the end of each enabling run whether every observed type delivers in the background.
    std::function<void(bool allEnabled)> backgroundDeliveryStatusChanged;
    TaskHandle backgroundDeliveryTask;
    const std::vector<int> &observerQueries() const { return m_observerQueries; }

    // ---- access --------------------------------------------------------------------------------
    HealthKitAccessState accessState() const;
    QCoro::Task<HealthKitAuthorizationRequestState> authorizationRequestState() const;
    QCoro::Task<void> requestSleepReadAuthorization();
    // Throws WriterError::notAuthorized or ::denied unless the type may be written.
    void requireSharingAuthorization(const HealthType &type) const;

    // ---- change notices and background delivery -----------------------------------------------
    QList<HealthType> observedSampleTypes() const;
    // One observer per observed type (once per run); each notice awaits `onUpdate` on the main
    // thread before it is completed. `completion` runs once the observers stand.
    void startObserving(std::function<QCoro::Task<void>()> onUpdate, std::function<void()> completion = {});
    void enableBackgroundDelivery();

    // ---- writing the server's queue -------------------------------------------------------------
    QCoro::Task<HealthKitQueueWriteResult> writeQueuedSamples(std::vector<ExportSample> entries);
    // One entry of any kind but blood pressure.
    QCoro::Task<void> writeSample(ExportSample entry);
    QCoro::Task<void> writeSleepStage(ExportSample entry);
    QCoro::Task<void> writeWorkout(ExportSample entry);
    // One blood-pressure group; returns the queue ids of the two entries written.
    QCoro::Task<std::vector<QString>> writeBloodPressure(std::vector<ExportSample> group);
    QCoro::Task<bool> hasOverlappingWorkout(Timestamp from, Timestamp to) const;
    void rememberWorkout(const QString &syncIdentifier);

    // ---- deletions ----------------------------------------------------------------------------
    // Deletes every object of the share types whose "BrevaroSource" is `source`, then empties the
    // workout ledger. Returns how many objects went.
    QCoro::Task<int> deleteOwnSamples(QString source);

    // The metadata that marks an object as the app's own.
    static HealthMetadata writtenSampleMetadata(const ExportSample &entry, const QString &part = {});

private:
    QCoro::Task<void> saveSamples(std::vector<HealthSample> samples) const;
    static QCoro::Task<void> runBackgroundDelivery(QPointer<HealthKitWriter> self, QList<HealthType> types,
                                                   std::stop_token stop);
    void saveLedger();

    std::shared_ptr<HealthStore> m_store;
    QSettings &m_settings;
    std::set<QString> m_importedWorkoutIDs;
    std::vector<int> m_observerQueries;
    // While a queue page is written the ledger is saved once at its end.
    bool m_batchingLedger = false;
    bool m_ledgerDirty = false;
};

// Entries keyed by the whole second of their start (cut towards zero), in queue order.
std::map<qint64, std::vector<ExportSample>> groupBloodPressureSamples(const std::vector<ExportSample> &entries);
// The store unit for a queue entry's unit text; nothing for a text no unit can be read from.
std::optional<HealthUnit> healthKitUnit(const std::optional<QString> &text);
unsigned workoutActivityType(const QString &slug);
std::vector<HealthLocation> trackLocations(const ExportSample &entry);

} // namespace brevaro
