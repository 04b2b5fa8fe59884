#pragma once

#include "platform/healthstore/HealthSample.h"
#include "platform/healthstore/HealthStoreError.h"
#include "platform/healthstore/HealthTypes.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;

namespace brevaro {

class StatementCache;

// Whether this app may write a type (the only answer the original platform reveals).
enum class HealthAuthorizationStatus { notDetermined = 0, sharingDenied = 1, sharingAuthorized = 2 };
// Whether asking for a set of types would still show the permission page.
enum class HealthRequestStatus { unknown, shouldRequest, unnecessary };

struct HealthStoreOptions
{
    // Empty: $BREVARO_HEALTH_STORE, else "health-store.sqlite" in the user's data folder.
    QString path;
    // Types this store pretends not to know (as an older system would).
    QStringList missingTypes;
    // The source of the objects this process saves.
    HealthSource appSource{QStringLiteral("Brevaro"), QStringLiteral("net.quellmark.torvane"), {}, {}};
    // How often other processes' writes are looked for.
    std::chrono::milliseconds changePollInterval{250};
    // How long a write waits for another process's write lock before it fails as busy.
    std::chrono::milliseconds busyTimeout{5000};
    // SQLite's page cache per connection, in KiB; 0 keeps SQLite's default (2 MiB). Tools that
    // fill the store with millions of samples keep the indexes' hot pages in a larger one.
    int cacheKilobytes = 0;
};

// One open permission request: the types the app asked to write and to read.
struct HealthAuthorizationRequest
{
    quint64 id = 0;
    QStringList shareTypes;
    QStringList readTypes;
    // What is allowed already (a review shows every type with its current answer).
    QSet<QString> allowedShare;
    QSet<QString> allowedRead;
    // The app's page of the system settings: every type, answered or not, to change earlier answers.
    bool review = false;
};

// Which samples a query returns. Without dates every sample of the type; `strictStart` asks for
// samples that start inside [start, end), otherwise any sample overlapping it qualifies.
struct HealthSampleQuery
{
    HealthType type;
    std::optional<HealthTime> start;
    std::optional<HealthTime> end;
    bool strictStart = false;
    // A metadata key whose value must equal this text.
    std::optional<std::pair<QString, QString>> metadataEquals;
    // Routes of a workout, members of a correlation.
    QUuid parent;
    // Only samples inserted after this anchor, in insertion order (a strict-start window keeps its
    // order by start, so that it can be paged like any window).
    std::optional<qint64> addedAfter;
    std::optional<int> limit;
    bool sortByStart = true;
    // Keyset paging of a strict-start window: only samples after this (start, anchor), which is
    // where the previous page of the same window ended.
    std::optional<std::pair<HealthTime, qint64>> after;
};

// The health store on this computer: one SQLite database (WAL) shared by the app, the tools and
// tests. Reads run on threads of their own, each with its own connection; callbacks arrive on
// those threads. Writes of other processes are noticed and reported to observers.
class HealthStore : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool success, std::optional<HealthStoreError> error)>;
    using SamplesCallback = std::function<void(std::vector<HealthSample> samples, std::optional<HealthStoreError> error)>;
    using RouteCallback = std::function<void(std::vector<HealthLocation> batch, bool done, std::optional<HealthStoreError> error)>;
    using RequestStatusCallback = std::function<void(HealthRequestStatus status, std::optional<HealthStoreError> error)>;
    // Called on any thread for each change notice; `completion` tells the store the notice is handled.
    using ObserverHandler = std::function<void(std::function<void()> completion, std::optional<HealthStoreError> error)>;

    // Opens nothing yet: the database opens on the first call that needs it, on whichever thread
    // makes that call, so that a program's start does not wait for it.
    explicit HealthStore(HealthStoreOptions options = {}, QObject *parent = nullptr);
    ~HealthStore() override;

    // The version of the file format this store writes (the database's user_version). A file in
    // this format has every table and index: a new one comes with a new format.
    static constexpr int storeFormat = 1;

    static QString defaultPath();
    QString path() const { return m_path; }
    // False when the database cannot be opened.
    bool isHealthDataAvailable() const
    {
        ensureOpen();
        return m_available;
    }
    QString unavailableReason() const
    {
        ensureOpen();
        return m_unavailableReason;
    }
    const HealthTypes &types() const { return m_types; }
    const HealthSource &appSource() const { return m_options.appSource; }

    // ---- the device lock (code 6 while locked) ---------------------------------------------------
    bool isProtectedDataAvailable() const { return !m_locked.load(); }
    void setProtectedDataAvailable(bool available);

    // ---- authorisation ---------------------------------------------------------------------------
    HealthAuthorizationStatus authorizationStatus(const HealthType &type) const;
    void getRequestStatus(const QList<HealthType> &share, const QList<HealthType> &read, RequestStatusCallback callback);
    // Opens the permission page for the types not answered yet; answers at once when there are none.
    void requestAuthorization(const QList<HealthType> &share, const QList<HealthType> &read, Completion completion);
    // Opens the page for every type, answered or not, to change earlier answers.
    void reviewAuthorization(const QList<HealthType> &share, const QList<HealthType> &read, Completion completion);
    // The request the page shows: the oldest open one. Requests are answered one at a time, in order.
    std::optional<HealthAuthorizationRequest> pendingAuthorizationRequest() const;
    // The page's answer: the types in the sets are allowed, the others refused. Persisted; a later
    // request then asks only for what is still unanswered, and one with nothing left succeeds at once.
    // A review's answer changes only the types whose switch it moved from what it showed.
    void answerAuthorization(quint64 requestID, const QSet<QString> &allowedShare, const QSet<QString> &allowedRead);
    // The page was closed without an answer: the request ends without success and nothing is stored.
    void dismissAuthorization(quint64 requestID);
    // Sets one type's answers directly (tools and tests).
    void setAuthorization(const QString &type, HealthAuthorizationStatus share, HealthAuthorizationStatus read);
    bool mayRead(const QString &type) const;

    // ---- reading (synchronous: any thread; throws HealthStoreError) ------------------------------
    std::vector<HealthSample> samples(const HealthSampleQuery &query) const;
    qint64 countSamples(const HealthSampleQuery &query) const;
    // The same rows one at a time, without keeping them (large windows).
    void visitSamples(const HealthSampleQuery &query, const std::function<void(const HealthSample &)> &visit) const;
    std::vector<HealthLocation> routeLocations(const QUuid &route) const;
    qint64 latestAnchor() const;
    // Whether other sources than this app saved samples after the anchor.
    bool hasOthersSamplesAfter(qint64 anchor) const;
    // Every stored object of a type regardless of access (the tool's listing).
    qint64 countSamples(const QString &type) const;

    // ---- reading (asynchronous: the callback comes on a worker thread) ---------------------------
    void executeQuery(HealthSampleQuery query, SamplesCallback callback);
    // Delivers the route's points in batches; the last call has done = true.
    void executeRouteQuery(QUuid route, RouteCallback callback, int batchSize = 500);

    // ---- writing ---------------------------------------------------------------------------------
    void saveNow(std::vector<HealthSample> samples, const std::vector<std::pair<QUuid, std::vector<HealthLocation>>> &routes = {});
    void save(std::vector<HealthSample> samples, Completion completion);
    // Saves a correlation and its members in one transaction.
    void saveCorrelation(HealthSample correlation, std::vector<HealthSample> members, Completion completion);
    // Deletes the objects with their routes and members; returns how many top-level objects went.
    int deleteNow(const std::vector<QUuid> &objects);
    void deleteObjects(std::vector<QUuid> objects, Completion completion);

    // ---- change notices and background delivery ------------------------------------------------
    int startObserving(const HealthType &type, ObserverHandler handler);
    void stopObserving(int observerID);
    void enableBackgroundDelivery(const HealthType &type, Completion completion);
    bool isBackgroundDeliveryEnabled(const QString &type) const;
    // Test aid: enabling these types fails.
    void setBackgroundDeliveryFailures(QStringList types);
    // Test aid: a store slow to answer. Request-status answers wait until released; releasing sends
    // those that waited.
    void holdRequestStatusAnswers();
    void releaseRequestStatusAnswers();
    // Looks for writes since the last look and tells the observers (also runs on a timer).
    void checkForChanges();
    // Waits until every queued read and write of this store has ended.
    void waitForIdle();
    // Runs work on the store's own threads, whose connections stay open; the store waits for it
    // before it goes.
    void runInPool(std::function<void()> work);

Q_SIGNALS:
    void authorizationRequested();
    void authorizationRequestFinished();
    void protectedDataAvailabilityChanged(bool available);
    void authorizationChanged();

private:
    void openRequest(const QList<HealthType> &share, const QList<HealthType> &read, bool review, Completion completion);
    // Drops what has an answer now from the open requests (not from a review); those left with
    // nothing to ask end with success. Under the lock; returns the completions to call.
    std::vector<Completion> settleAnsweredRequestsLocked();
    // This thread's connection, once the database is open.
    QSqlDatabase connection() const;
    // The same without waiting for the open (which uses it).
    QSqlDatabase threadConnection() const;
    // This thread's compiled statements on its connection.
    StatementCache &statements() const;
    enum class SampleIndex { planner, narrow };
    // The FROM and WHERE part of a query with its bound values.
    std::pair<QString, QVariantList> selection(const HealthSampleQuery &query, SampleIndex index = SampleIndex::planner) const;
    // The first call opens the database; calls on other threads meanwhile wait for it.
    void ensureOpen() const;
    void openOnce();
    void open();
    // The file's format version (0 for a new file).
    static int fileFormat(QSqlDatabase &db);
    // Brings an older file to `storeFormat`; runs inside open's write transaction.
    void migrate(QSqlDatabase &db);
    void loadAuthorization();
    void ensureUnlocked() const;
    void afterWrite();

    struct Observer
    {
        QString type;
        ObserverHandler handler;
    };

    HealthStoreOptions m_options;
    HealthTypes m_types;
    QString m_path;
    QString m_connectionPrefix;
    mutable std::once_flag m_opened;
    bool m_available = false;
    QString m_unavailableReason;
    std::atomic<bool> m_locked{false};

    mutable QMutex m_mutex;
    // type -> (share, read)
    QHash<QString, std::pair<HealthAuthorizationStatus, HealthAuthorizationStatus>> m_authorization;
    std::vector<std::pair<HealthAuthorizationRequest, Completion>> m_pendingRequests;
    quint64 m_nextRequestID = 1;
    std::map<int, Observer> m_observers;
    int m_nextObserverID = 1;
    QStringList m_backgroundFailures;
    bool m_holdRequestStatus = false;
    std::vector<std::function<void()>> m_heldRequestStatus;
    mutable QStringList m_connectionNames;
    mutable std::vector<std::shared_ptr<StatementCache>> m_statementCaches;
    // Interned metadata and device texts known to be committed, with their keys.
    QHash<QByteArray, qint64> m_internedKeys;

    qint64 m_seenAnchor = 0;
    qint64 m_seenDeletion = 0;
    qint64 m_seenDataVersion = -1;
    // A write of this process that the change poll has not looked at yet.
    std::atomic<bool> m_writeSeen{false};
    QTimer m_changePoll;
    QThreadPool m_pool;
};

} // namespace brevaro
