#include "healthkit/HealthKitSyncEngine.h"

#include "api/APIClientError.h"
#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "healthkit/HealthKitAccess.h"
#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitDeletions.h"
#include "healthkit/HealthKitReader.h"
#include "healthkit/HealthKitState.h"
#include "healthkit/HealthKitSyncMaster.h"
#include "healthkit/HealthKitWriter.h"
#include "healthkit/WorkerCall.h"
#include "healthkit/WriterError.h"
#include "store/FeatureHooks.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>
#include <iterator>
#include <map>

namespace brevaro {

namespace {

constexpr qint64 measurementsPerBatch = 5000;
constexpr qint64 workoutsPerBatch = 500;
constexpr qint64 nutritionPerBatch = 1000;

qint64 batchesFor(qint64 length, qint64 perBatch)
{
    return (length + perBatch - 1) / perBatch;
}

qint64 slice(qint64 length, qint64 perBatch, qint64 k)
{
    return std::min(std::max<qint64>(length - perBatch * k, 0), perBatch);
}

template <class T>
std::vector<T> takeSlice(std::vector<T> &list, qint64 first, qint64 count)
{
    const auto begin = list.begin() + static_cast<std::ptrdiff_t>(first);
    return std::vector<T>(std::make_move_iterator(begin), std::make_move_iterator(begin + static_cast<std::ptrdiff_t>(count)));
}

void ensureAlive(const QPointer<HealthKitSyncEngine> &self)
{
    if (!self)
        throw CancelledError();
}

const QString uploadAckPath = QStringLiteral("api/v1/bridge/ack");

} // namespace

std::vector<HealthKitUploadBatchCounts> healthKitUploadBatches(qint64 measurements, qint64 workouts, qint64 nutrition,
                                                               bool completesFullResync)
{
    const qint64 count = std::max({batchesFor(measurements, measurementsPerBatch), batchesFor(workouts, workoutsPerBatch),
                                   batchesFor(nutrition, nutritionPerBatch)});
    std::vector<HealthKitUploadBatchCounts> batches;
    if (count == 0) {
        if (completesFullResync)
            batches.push_back({0, 0, 0, true});
        return batches;
    }
    batches.reserve(static_cast<size_t>(count));
    for (qint64 k = 0; k < count; ++k)
        batches.push_back({slice(measurements, measurementsPerBatch, k), slice(workouts, workoutsPerBatch, k),
                           slice(nutrition, nutritionPerBatch, k), completesFullResync && k == count - 1});
    return batches;
}

HealthKitSyncEngine::HealthKitSyncEngine(TorvaneStore &store, HealthKitState &state, HealthKitWriter &writer, HealthKitReader &reader,
                                         HealthKitSyncMaster &syncMaster, HealthKitAccess &access, HealthKitSyncControl &sync,
                                         SessionHooks &session, NutritionHooks &nutrition, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_state(state)
    , m_writer(writer)
    , m_reader(reader)
    , m_syncMaster(syncMaster)
    , m_access(access)
    , m_sync(sync)
    , m_session(session)
    , m_nutrition(nutrition)
{
    releaseFreedMemory = returnFreedMemory;
}

void HealthKitSyncEngine::checkContinues(const QUuid &generation, const std::stop_token &stop) const
{
    checkHealthKitSyncContinues(m_store, generation, m_syncMaster.isHealthKitMasterDevice(), stop);
}

bool HealthKitSyncEngine::hasUnreadSamplesOfOthers(std::optional<qint64> after) const
{
    const std::optional<QString> userID = m_store.currentUserID();
    if (!userID)
        return false;
    // What reached the store before the last recent window's anchor was read by that window.
    const std::optional<qint64> read = HealthKitSyncSettings(m_store.settings(), *userID).recentAnchor();
    if (!read && !after)
        return true;
    try {
        return m_reader.store()->hasOthersSamplesAfter(std::max(read.value_or(0), after.value_or(0)));
    } catch (const HealthStoreError &) {
        // Locked: a run finds that out itself and waits for the unlock.
        return true;
    }
}

std::optional<qint64> HealthKitSyncEngine::latestStoreAnchor() const
{
    try {
        return m_reader.store()->latestAnchor();
    } catch (const HealthStoreError &) {
        return std::nullopt;
    }
}

QCoro::Task<APIClient> HealthKitSyncEngine::makeBridgeAPIClient(std::stop_token stop)
{
    QPointer<HealthKitSyncEngine> self(this);
    // The session owns the token and hands it over, provisioned when it had none.
    const auto provision = [self]() -> QCoro::Task<QString> {
        ensureAlive(self);
        QString token = co_await self->m_session.provisionBridgeTokenIfNeeded();
        ensureAlive(self);
        if (token.isEmpty())
            throw TorvaneAppError(TorvaneAppError::Kind::missingBridgeToken);
        co_return token;
    };
    const auto build = [self, stop](QString token) {
        APIClient client;
        client.baseURL = self->m_store.configuredServerURL();
        client.token = std::move(token);
        client.deviceID = self->m_store.healthKitDeviceID();
        client.deviceName = QSysInfo::machineHostName();
        client.stopToken = stop;
        client.clock = &self->m_store.clock();
        client.transferClock = &self->m_store.transferClock();
        return client;
    };

    QString token = co_await provision();
    APIClient client = build(std::move(token));
    std::exception_ptr refused;
    try {
        co_await client.fetchBridgeQueue(1);
        co_return client;
    } catch (const APIClientError &error) {
        if (error.kind() != APIClientError::Kind::server || error.status() != 401)
            throw;
        refused = std::current_exception();
    }
    ensureAlive(self);
    // The server no longer knows the token: the session forgets it, and a new one is asked for, once.
    co_await self->m_session.forgetBridgeToken();
    ensureAlive(self);
    QString renewedToken = co_await provision();
    APIClient renewed = build(std::move(renewedToken));
    co_await renewed.fetchBridgeQueue(1);
    co_return renewed;
}

QCoro::Task<void> HealthKitSyncEngine::uploadHealthKitImport(HealthKitImport upload, bool completesFullResync,
                                                             QUuid generation, APIClient client,
                                                             HealthKitSyncCounters &counters)
{
    QPointer<HealthKitSyncEngine> self(this);
    const auto m = static_cast<qint64>(upload.measurements.size());
    const auto w = static_cast<qint64>(upload.workouts.size());
    const auto n = static_cast<qint64>(upload.nutrition.size());
    const std::vector<HealthKitUploadBatchCounts> batches = healthKitUploadBatches(m, w, n, completesFullResync);
    checkContinues(generation, client.stopToken);
    qint64 firstM = 0;
    qint64 firstW = 0;
    qint64 firstN = 0;
    for (const auto &batch : batches) {
        HealthKitImport part;
        part.measurements = takeSlice(upload.measurements, firstM, batch.measurements);
        part.workouts = takeSlice(upload.workouts, firstW, batch.workouts);
        part.nutrition = takeSlice(upload.nutrition, firstN, batch.nutrition);
        part.fullResyncComplete = batch.completesFullResync;
        firstM += batch.measurements;
        firstW += batch.workouts;
        firstN += batch.nutrition;
        checkContinues(generation, client.stopToken);
        co_await client.importHealthKit(std::move(part));
        ensureAlive(self);
        self->checkContinues(generation, client.stopToken);
    }
    counters.measurements += m;
    counters.workouts += w;
    counters.nutrition += n;
}

QCoro::Task<void> HealthKitSyncEngine::uploadWindow(std::shared_ptr<HealthKitWindowPages> pages,
                                                   std::shared_ptr<HealthKitWindowPages> late, bool completesFullResync,
                                                   QUuid generation, APIClient client, HealthKitSyncCounters &counters)
{
    QPointer<HealthKitSyncEngine> self(this);
    // The workouts and nutrition totals come with the first page.
    HealthKitWindowPages::Page first = co_await HealthKitWindowPages::readPage(pages, measurementsPerBatch + 1);
    ensureAlive(self);
    HealthKitImport rest;
    rest.workouts = std::move(first.records.workouts);
    rest.nutrition = std::move(first.records.nutrition);
    // The late samples follow the window's own in each list. Their workouts and nutrition totals
    // are needed before the first batch is cut; their measurements are read page by page after
    // the window's, so that a large backlog is never held whole.
    bool lateMore = false;
    if (late) {
        HealthKitWindowPages::Page lateFirst = co_await HealthKitWindowPages::readPage(late, 0);
        ensureAlive(self);
        std::move(lateFirst.records.workouts.begin(), lateFirst.records.workouts.end(), std::back_inserter(rest.workouts));
        std::move(lateFirst.records.nutrition.begin(), lateFirst.records.nutrition.end(), std::back_inserter(rest.nutrition));
        std::move(lateFirst.records.measurements.begin(), lateFirst.records.measurements.end(),
                  std::back_inserter(first.records.measurements));
        lateMore = lateFirst.more;
    }
    HealthKitSyncCounters sent;
    std::vector<HealthKitMeasurement> buffer = std::move(first.records.measurements);
    bool more = first.more;
    for (;;) {
        // One measurement past a full batch tells that the batch is not the window's last.
        while (buffer.size() <= size_t(measurementsPerBatch) && (more || lateMore)) {
            if (!more) {
                pages = std::move(late);
                more = std::exchange(lateMore, false);
            }
            const qsizetype wanted = measurementsPerBatch + 1 - static_cast<qsizetype>(buffer.size());
            HealthKitWindowPages::Page page = co_await HealthKitWindowPages::readPage(pages, wanted);
            ensureAlive(self);
            more = page.more;
            std::move(page.records.measurements.begin(), page.records.measurements.end(), std::back_inserter(buffer));
        }
        if (!more && !lateMore) {
            // Everything left is known: the rest of the plan, its last batch completing.
            HealthKitImport tail;
            tail.measurements = std::move(buffer);
            tail.workouts = std::move(rest.workouts);
            tail.nutrition = std::move(rest.nutrition);
            co_await self->uploadHealthKitImport(std::move(tail), completesFullResync, generation, client, sent);
            ensureAlive(self);
            break;
        }
        // A full batch with the next slices of workouts and nutrition, as the plan cuts them.
        HealthKitImport batch;
        batch.measurements = takeSlice(buffer, 0, measurementsPerBatch);
        buffer.erase(buffer.begin(), buffer.begin() + measurementsPerBatch);
        const qint64 w = std::min<qint64>(workoutsPerBatch, static_cast<qint64>(rest.workouts.size()));
        const qint64 n = std::min<qint64>(nutritionPerBatch, static_cast<qint64>(rest.nutrition.size()));
        batch.workouts = takeSlice(rest.workouts, 0, w);
        rest.workouts.erase(rest.workouts.begin(), rest.workouts.begin() + w);
        batch.nutrition = takeSlice(rest.nutrition, 0, n);
        rest.nutrition.erase(rest.nutrition.begin(), rest.nutrition.begin() + n);
        co_await self->uploadHealthKitImport(std::move(batch), false, generation, client, sent);
        ensureAlive(self);
    }
    counters.measurements += sent.measurements;
    counters.workouts += sent.workouts;
    counters.nutrition += sent.nutrition;
}

void HealthKitSyncEngine::migrate(HealthKitSyncSettings &settings, Timestamp recentStart) const
{
    if (settings.migrated())
        return;
    const std::optional<Timestamp> legacy = settings.legacyLastImport();
    const bool fullResync = settings.fullResyncPending();
    if (legacy)
        for (const auto &stream : healthKitSyncStreamIDs()) {
            if (fullResync)
                settings.setCursor(stream, std::min(recentStart, std::max(syncwindows::historyFloor(), *legacy)));
            else
                settings.setComplete(stream);
        }
    settings.setMigrated();
}

QCoro::Task<void> HealthKitSyncEngine::performHealthKitSync(QUuid generation, bool &moreHistory, std::stop_token stop)
{
    QPointer<HealthKitSyncEngine> self(this);
    // Once the history is complete, what the runs read and freed goes back to the system when the
    // run ends (also when its reloads fail); while continuation runs follow each other, the next
    // one takes it up again. The function is a copy: the engine may be gone by then.
    bool historyComplete = false;
    const auto released = qScopeGuard([&historyComplete, release = releaseFreedMemory] {
        if (historyComplete && release)
            release();
    });
    checkContinues(generation, stop);
    // The session's part of the rule before the access is read; the continuation check above
    // already ended a run without a session or on another device.
    if (syncRefusal(m_syncMaster.syncConditions(SyncStart::entry)) == SyncRefusal::demoSession)
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
    m_state.setHealthKitAccess(m_writer.accessState());
    switch (syncRefusal(m_syncMaster.syncConditions(SyncStart::run))) {
    case SyncRefusal::none:
        break;
    case SyncRefusal::accessToRequest:
        m_access.requestHealthKitAuthorization();
        co_return;
    case SyncRefusal::accessUnavailable:
        throw WriterError::unavailable();
    default:
        throw CancelledError();
    }

    // Whole milliseconds: what the settings store keeps of a date, so stored cursors meet exactly.
    const Timestamp now = std::chrono::floor<std::chrono::milliseconds>(wallClock.now());
    const Timestamp recentStart = syncwindows::recentStart(now);
    const QString userID = *m_store.currentUserID();
    const QStringList &streams = healthKitSyncStreamIDs();
    HealthKitSyncSettings settings(m_store.settings(), userID);
    migrate(settings, recentStart);

    const QStringList incomplete = settings.incomplete(streams);
    if (!incomplete.isEmpty()) {
        settings.setFullResyncPending(true);
        moreHistory = true;
        m_sync.scheduleHistoryBackgroundWork();
    }

    const APIClient client = co_await makeBridgeAPIClient(stop);
    ensureAlive(self);
    self->checkContinues(generation, stop);
    co_await syncHealthKitDeletions(self->m_writer, client);
    ensureAlive(self);
    self->checkContinues(generation, stop);

    HealthKitSyncCounters counters;
    const HealthKitAccessState access = self->m_state.healthKitAccess();
    if (access == HealthKitAccessState::authorized || access == HealthKitAccessState::partiallyAuthorized) {
        const HealthKitSyncCounters queue = co_await self->writeQueue(client, generation, stop);
        ensureAlive(self);
        counters.queueWritten = queue.queueWritten;
        counters.queueFailed = queue.queueFailed;
    }
    self->m_state.setLastHealthKitCount(static_cast<int>(counters.queueWritten));

    if (!self->m_access.isProtectedHealthDataAvailable())
        co_return;

    if (!self->recentPriorityCompleted) {
        co_await self->uploadRecentWindow(client, generation, now, recentStart, counters);
        ensureAlive(self);
    }
    co_await self->historyPass(client, generation, incomplete, recentStart, counters, stop);
    ensureAlive(self);

    HealthKitSyncSettings after(self->m_store.settings(), userID);
    moreHistory = !after.incomplete(streams).isEmpty();
    historyComplete = !moreHistory;
    after.setFullResyncPending(moreHistory);
    self->m_state.setLastHealthKitCount(
        static_cast<int>(counters.queueWritten + counters.measurements + counters.workouts + counters.nutrition));

    const QString timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const APIClient reload = self->m_store.apiClient();
    HealthSummary summary = co_await reload.fetchSummary(timezone);
    ensureAlive(self);
    std::vector<NutritionEntry> entries = co_await reload.fetchNutrition(100);
    ensureAlive(self);
    std::vector<NutritionSummary> daily = co_await reload.fetchNutritionDaily(14);
    ensureAlive(self);
    self->checkContinues(generation, stop);
    self->m_store.setSummary(std::move(summary));
    self->m_nutrition.publishNutritionEntries(std::move(entries));
    self->m_nutrition.publishNutritionDaily(std::move(daily));
    self->m_state.setHealthKitAccess(self->m_writer.accessState());
}

QCoro::Task<HealthKitSyncCounters> HealthKitSyncEngine::writeQueue(APIClient client, QUuid generation,
                                                                   std::stop_token stop)
{
    QPointer<HealthKitSyncEngine> self(this);
    HealthKitSyncCounters counters;
    const auto sameSession = [&] {
        if (!self || stop.stop_requested() || self->m_store.sessionGeneration() != generation)
            throw CancelledError();
    };
    for (;;) {
        std::vector<ExportSample> page = co_await client.fetchBridgeQueue(queuePageSize);
        if (page.empty())
            break;
        sameSession();
        const size_t pageSize = page.size();
        const HealthKitQueueWriteResult result = co_await self->m_writer.writeQueuedSamples(std::move(page));
        sameSession();
        if (!result.written.empty()) {
            AckRequest ack;
            ack.ids = result.written;
            ack.success = true;
            co_await client.sendJSON(uploadAckPath, "POST", ack);
            ensureAlive(self);
        }
        self->checkContinues(generation, stop);
        if (!result.failed.empty()) {
            AckRequest ack;
            ack.ids = result.failed;
            ack.success = false;
            ack.error = result.lastError;
            co_await client.sendJSON(uploadAckPath, "POST", ack);
            ensureAlive(self);
        }
        self->checkContinues(generation, stop);
        counters.queueWritten += static_cast<qint64>(result.written.size());
        counters.queueFailed += static_cast<qint64>(result.failed.size());
        if (!result.waitingForUnlock.empty()) {
            self->m_state.setHealthKitWaitingForUnlock(true);
            break;
        }
        // Entries the busy store kept out stay queued: the next page would only bring them again.
        if (!result.retryLater.empty())
            break;
        if (pageSize < static_cast<size_t>(queuePageSize))
            break;
    }
    co_return counters;
}

QCoro::Task<void> HealthKitSyncEngine::uploadRecentWindow(APIClient client, QUuid generation, Timestamp now,
                                                          Timestamp recentStart, HealthKitSyncCounters &counters)
{
    QPointer<HealthKitSyncEngine> self(this);
    const QString userID = *m_store.currentUserID();
    const Timestamp start = syncwindows::recentWindowStart(HealthKitSyncSettings(m_store.settings(), userID).recentPriority(),
                                                           now, recentStart);
    // Samples inserted from here on are looked at again by the next recent window.
    const qint64 anchor = m_reader.store()->latestAnchor();
    std::shared_ptr<HealthKitWindowPages> late;
    // A sample that reached the store after the window covering its start had been read (a watch
    // that syncs days late) is taken with this window, from the part of the history already read.
    const HealthKitSyncSettings settings(m_store.settings(), userID);
    const std::optional<qint64> lastAnchor = settings.recentAnchor();
    if (lastAnchor && *lastAnchor < anchor) {
        std::vector<std::pair<QString, Timestamp>> streamsSince;
        for (const QString &stream : healthKitSyncStreamIDs()) {
            const Timestamp since = settings.isComplete(stream) ? syncwindows::historyFloor()
                                                                : settings.cursor(stream).value_or(recentStart);
            if (since < start)
                streamsSince.emplace_back(stream, since);
        }
        late = std::make_shared<HealthKitWindowPages>(m_reader.store(), streamsSince, *lastAnchor, start);
    }
    auto pages = std::make_shared<HealthKitWindowPages>(m_reader.store(), std::nullopt, start, now);
    co_await self->uploadWindow(std::move(pages), std::move(late), false, generation, client, counters);
    ensureAlive(self);
    HealthKitSyncSettings written(self->m_store.settings(), userID);
    written.setRecentPriority(now);
    written.setRecentAnchor(anchor);
    self->recentPriorityCompleted = true;
}

QCoro::Task<void> HealthKitSyncEngine::historyPass(APIClient client, QUuid generation, QStringList incomplete,
                                                   Timestamp recentStart, HealthKitSyncCounters &counters,
                                                   std::stop_token stop)
{
    QPointer<HealthKitSyncEngine> self(this);
    const QString userID = *m_store.currentUserID();
    const QStringList &streams = healthKitSyncStreamIDs();
    const Timestamp floor = syncwindows::historyFloor();
    // The streams' new cursors and marks reach the settings together, once the pass ends or
    // fails: every settings change rewrites and syncs the whole settings file at the next turn of
    // the event loop. A crash before that loses only positions, whose windows are then read and
    // sent again.
    // The rotation's next offset goes with them, also when the pass fails, so the next run starts
    // after these streams: one file write per run instead of one before the reads and one after.
    HistoryPassProgress progress;
    const HistoryPassChoice choice = chooseHistoryStreams(
        incomplete, HealthKitSyncSettings(m_store.settings(), userID).roundRobin(), syncwindows::streamsPerRun);
    progress.nextOffset = choice.nextOffset;
    // A quit stops the run where it waits, and it never resumes: what the pass has finished is
    // stored when the stop is asked for, as a failure would store it.
    const std::stop_callback storeWhenStopped(stop, [&] {
        if (self)
            self->storeProgress(userID, progress);
    });
    const auto record = [&progress](const QString &stream, std::optional<Timestamp> cursor, bool complete) {
        progress.streams.push_back({stream, cursor, complete});
    };
    const auto othersComplete = [&](const HealthKitSyncSettings &settings, const QString &stream) {
        return std::all_of(streams.begin(), streams.end(), [&](const QString &other) {
            return other == stream || settings.isComplete(other)
                || std::any_of(progress.streams.begin(), progress.streams.end(),
                               [&](const StreamProgress &done) { return done.complete && done.stream == other; });
        });
    };
    // Most windows of a long history are empty: the windows after the current one are read in the
    // same worker call while they come back empty, still one stream after the other, and each
    // is taken up in its turn below (its check first, then its upload).
    struct ReadAhead
    {
        HealthKitSyncWindow window;
        std::shared_ptr<HealthKitWindowPages> pages;
    };
    std::map<QString, ReadAhead> readAhead;
    const auto windowOf = [&](const HealthKitSyncSettings &settings, const QString &stream) {
        return syncwindows::historyWindow(settings.cursor(stream), recentStart, floor);
    };
    const auto pagesOf = [store = m_reader.store()](const QString &stream, const HealthKitSyncWindow &window) {
        const std::optional<QSet<QString>> only = QSet<QString>{stream};
        return std::make_shared<HealthKitWindowPages>(store, only, window.start, window.end);
    };
    try {
        for (qsizetype index = 0; index < choice.streams.size(); ++index) {
            const QString &stream = choice.streams[index];
            ensureAlive(self);
            self->checkContinues(generation, stop);
            const HealthKitSyncSettings settings(self->m_store.settings(), userID);
            const std::optional<HealthKitSyncWindow> window = windowOf(settings, stream);
            if (!window) {
                record(stream, std::nullopt, true);
                continue;
            }
            const bool completesImport = window->completesFullResync && othersComplete(settings, stream);
            std::shared_ptr<HealthKitWindowPages> pages;
            if (const auto ahead = readAhead.find(stream); ahead != readAhead.end() && ahead->second.window == *window)
                pages = ahead->second.pages;
            else
                pages = pagesOf(stream, *window);
            readAhead.erase(stream);
            if (!pages->hasPageReadAhead()) {
                readAhead.clear();
                // The next streams join while their windows take the ordinary way (no floor,
                // nothing that completes the import).
                std::vector<std::shared_ptr<HealthKitWindowPages>> batch{pages};
                for (qsizetype next = index + 1; next < choice.streams.size(); ++next) {
                    const std::optional<HealthKitSyncWindow> later = windowOf(settings, choice.streams[next]);
                    if (!later || later->completesFullResync)
                        break;
                    batch.push_back(pagesOf(choice.streams[next], *later));
                    readAhead.emplace(choice.streams[next], ReadAhead{*later, batch.back()});
                }
                co_await HealthKitWindowPages::readFirstPages(std::move(batch), measurementsPerBatch + 1);
                ensureAlive(self);
            }
            co_await self->uploadWindow(std::move(pages), nullptr, completesImport, generation, client, counters);
            ensureAlive(self);
            record(stream, window->start, window->completesFullResync);
            // Other work of the main thread gets its turn between streams.
            const std::chrono::milliseconds turn(0);
            co_await QCoro::sleepFor(turn);
        }
    } catch (...) {
        // Streams finished before the failure keep their progress (not when the app is gone).
        if (self)
            self->storeProgress(userID, progress);
        throw;
    }
    ensureAlive(self);
    self->storeProgress(userID, progress);
}

void HealthKitSyncEngine::storeProgress(const QString &userID, const HistoryPassProgress &progress) const
{
    // A re-import or catalogue reset during the pass asked for these windows again.
    if (progress.resets != HealthKitSyncSettings::streamStateResets())
        return;
    HealthKitSyncSettings settings(m_store.settings(), userID);
    if (progress.nextOffset)
        settings.setRoundRobin(*progress.nextOffset);
    for (const StreamProgress &done : progress.streams) {
        if (done.cursor)
            settings.setCursor(done.stream, *done.cursor);
        if (done.complete)
            settings.setComplete(done.stream);
    }
}

} // namespace brevaro
