#pragma once

#include "api/APIClient.h"
#include "healthkit/SyncCursors.h"
#include "model/HealthKitUploadRecords.h"
#include "model/Timestamp.h"
#include "model/WallClock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

class HealthKitAccess;
class HealthKitReader;
class HealthKitSyncControl;
class HealthKitWindowPages;
class HealthKitSyncMaster;
class HealthKitWriter;
class HealthKitState;
class NutritionHooks;
class SessionHooks;
class TorvaneStore;

// One batch of an upload: consecutive slices of the three lists.
struct HealthKitUploadBatchCounts
{
    qint64 measurements = 0;
    qint64 workouts = 0;
    qint64 nutrition = 0;
    bool completesFullResync = false;

    bool operator==(const HealthKitUploadBatchCounts &) const = default;
};

// At most 5000 measurements, 500 workouts and 1000 nutrition entries per batch; the flag rides on
// the last batch (alone, with three empty lists, when there is nothing else to send).
std::vector<HealthKitUploadBatchCounts> healthKitUploadBatches(qint64 measurements, qint64 workouts, qint64 nutrition,
                                                               bool completesFullResync);

// What one run has uploaded and written.
struct HealthKitSyncCounters
{
    qint64 measurements = 0;
    qint64 workouts = 0;
    qint64 nutrition = 0;
    qint64 queueWritten = 0;
    qint64 queueFailed = 0;
};

// The two-way sync of one run: the server's deletion orders and queued values into the health
// store, then the recent days and one history window per chosen stream up to the server, the
// per-user progress in the settings store, and the reloads that the upload changed.
class HealthKitSyncEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr int queuePageSize = 500;

    // `sync` asks for the history background task; the session hands over this device's bridge
    // token; the nutrition log takes the lists a run reloads.
    HealthKitSyncEngine(TorvaneStore &store, HealthKitState &state, HealthKitWriter &writer, HealthKitReader &reader,
                        HealthKitSyncMaster &syncMaster, HealthKitAccess &access, HealthKitSyncControl &sync,
                        SessionHooks &session, NutritionHooks &nutrition, QObject *parent = nullptr);

    // The wall clock of the windows (the system's by default).
    WallClock wallClock;

    // True once the recent window went up since the last trigger that asked for it.
    bool recentPriorityCompleted = false;

    // Called when a run that found the history complete has ended: hands what the runs read and
    // freed back to the system.
    std::function<void()> releaseFreedMemory;

    // The bridge client, proven by a one-entry read of the queue; a refused token is replaced once.
    QCoro::Task<APIClient> makeBridgeAPIClient(std::stop_token stop = {});
    // Sends the lists batch by batch; the counters grow only when every batch was accepted.
    QCoro::Task<void> uploadHealthKitImport(HealthKitImport upload, bool completesFullResync, QUuid generation,
                                            APIClient client, HealthKitSyncCounters &counters);
    // One run. `moreHistory` (false at the start, owned by the awaiting caller) becomes true as
    // soon as an incomplete stream is seen and ends as whether any stream is still incomplete.
    QCoro::Task<void> performHealthKitSync(QUuid generation, bool &moreHistory, std::stop_token stop = {});

    // Throws CancelledError unless the run may go on.
    void checkContinues(const QUuid &generation, const std::stop_token &stop) const;

    // Whether other sources saved samples that no recent window has read, after `after` when
    // given: what one more run would send (the app's own writes never count). True while the
    // store cannot be read (it cannot tell).
    bool hasUnreadSamplesOfOthers(std::optional<qint64> after = std::nullopt) const;
    // How far the health store is written (its newest anchor); none while it cannot be read.
    std::optional<qint64> latestStoreAnchor() const;

private:
    // Reads one window page by page and sends each full batch before reading on: the requests
    // are those of uploadHealthKitImport over the whole window (what `late` reads appended to its
    // lists), the last one completing the re-import when asked.
    QCoro::Task<void> uploadWindow(std::shared_ptr<HealthKitWindowPages> pages, std::shared_ptr<HealthKitWindowPages> late,
                                   bool completesFullResync, QUuid generation, APIClient client,
                                   HealthKitSyncCounters &counters);
    QCoro::Task<HealthKitSyncCounters> writeQueue(APIClient client, QUuid generation, std::stop_token stop);
    QCoro::Task<void> uploadRecentWindow(APIClient client, QUuid generation, Timestamp now, Timestamp recentStart,
                                         HealthKitSyncCounters &counters);
    QCoro::Task<void> historyPass(APIClient client, QUuid generation, QStringList incomplete, Timestamp recentStart,
                                  HealthKitSyncCounters &counters, std::stop_token stop);
    void migrate(HealthKitSyncSettings &settings, Timestamp recentStart) const;
    // Where one stream of the history pass got to: its new cursor (none when nothing was read)
    // and whether it is complete.
    struct StreamProgress
    {
        QString stream;
        std::optional<Timestamp> cursor;
        bool complete = false;
    };
    struct HistoryPassProgress
    {
        std::vector<StreamProgress> streams;
        std::optional<int> nextOffset;
        // Stream state removed since the pass began makes its progress void.
        quint64 resets = HealthKitSyncSettings::streamStateResets();
    };
    void storeProgress(const QString &userID, const HistoryPassProgress &progress) const;

    TorvaneStore &m_store;
    HealthKitState &m_state;
    HealthKitWriter &m_writer;
    HealthKitReader &m_reader;
    HealthKitSyncMaster &m_syncMaster;
    HealthKitAccess &m_access;
    HealthKitSyncControl &m_sync;
    SessionHooks &m_session;
    NutritionHooks &m_nutrition;
};

} // namespace brevaro
