#include "healthkit/SyncCursors.h"

#include "healthkit/HealthKitCatalog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace brevaro {

// The per-stream values as numbers (dates in milliseconds since the epoch, marks as 0 or 1), keyed
// as the settings keys they replace. Kept in memory; the changes of one turn of the event loop
// reach the database in one transaction at the next turn (and when the settings object goes).
// SQLite in write-ahead mode without a sync per commit: an update appends a page, and a crash of
// the app loses nothing committed; a power loss can only take the last commits back, and then
// windows are read again.
class StreamProgressStore final : public QObject
{
public:
    static StreamProgressStore &of(QSettings &settings);
    ~StreamProgressStore() override;

    std::optional<qint64> value(const QString &key) const
    {
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? std::nullopt : std::optional<qint64>(*found);
    }
    void setValue(const QString &key, qint64 value);
    void remove(const QString &key);
    void removeStartingWith(const QString &prefix);

private:
    explicit StreamProgressStore(QSettings &settings);
    void open(const QString &path);
    void moveFromSettings(QSettings &settings);
    void changed(const QString &key);
    void write();
    bool exec(const char *sql);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_upsert = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    QHash<QString, qint64> m_values;
    QSet<QString> m_changed;
    bool m_writeQueued = false;
};

namespace {

const QString streamStoreName = QStringLiteral("brevaro-healthkit-stream-progress");
const QString streamKeyStart = QStringLiteral("brevaro.healthkit-stream.");

QDateTime toDateTime(Timestamp at)
{
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

Timestamp fromDateTime(const QDateTime &at)
{
    return Timestamp(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

} // namespace

StreamProgressStore &StreamProgressStore::of(QSettings &settings)
{
    for (QObject *child : settings.children())
        if (child->objectName() == streamStoreName)
            return *static_cast<StreamProgressStore *>(child);
    return *new StreamProgressStore(settings);
}

StreamProgressStore::StreamProgressStore(QSettings &settings)
    : QObject(&settings)
{
    setObjectName(streamStoreName);
    const QFileInfo file(settings.fileName());
    open(settings.fileName().isEmpty() ? QString()
                                       : file.absolutePath() + u'/' + file.completeBaseName()
                                             + QStringLiteral("-healthkit-streams.sqlite"));
    moveFromSettings(settings);
}

StreamProgressStore::~StreamProgressStore()
{
    write();
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_close(m_db);
}

bool StreamProgressStore::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void StreamProgressStore::open(const QString &path)
{
    const auto ready = [this] {
        return exec("CREATE TABLE IF NOT EXISTS progress (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID")
            && sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO progress (key, value) VALUES (?1, ?2)", -1, &m_upsert, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(m_db, "DELETE FROM progress WHERE key = ?1", -1, &m_delete, nullptr) == SQLITE_OK;
    };
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    if (!ready()) {
        // Without a database the progress lasts as long as the process: windows are read again
        // after a restart, nothing is lost.
        qWarning() << "healthkit: stream progress kept in memory only:" << sqlite3_errmsg(m_db);
        sqlite3_finalize(m_upsert);
        sqlite3_finalize(m_delete);
        m_upsert = m_delete = nullptr;
        sqlite3_close(m_db);
        sqlite3_open(":memory:", &m_db);
        ready();
    }
    sqlite3_stmt *all = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM progress", -1, &all, nullptr) == SQLITE_OK)
        while (sqlite3_step(all) == SQLITE_ROW)
            m_values.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(all, 0)),
                                              sqlite3_column_bytes(all, 0)),
                            sqlite3_column_int64(all, 1));
    sqlite3_finalize(all);
}

void StreamProgressStore::moveFromSettings(QSettings &settings)
{
    QStringList moved;
    for (const QString &key : settings.allKeys()) {
        if (!key.startsWith(streamKeyStart))
            continue;
        const QVariant value = settings.value(key);
        if (key.contains(QLatin1String(".cursor."))) {
            // A cursor that is not a date counts as absent.
            if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
                setValue(key, value.toDateTime().toMSecsSinceEpoch());
        } else if (key.endsWith(QLatin1String(".round-robin"))) {
            bool ok = false;
            const qint64 offset = value.toLongLong(&ok);
            if (ok)
                setValue(key, offset);
        } else {
            setValue(key, value.toBool() ? 1 : 0);
        }
        moved << key;
    }
    if (moved.isEmpty())
        return;
    // In the database first: a crash in between only moves them again.
    write();
    for (const QString &key : std::as_const(moved))
        settings.remove(key);
}

void StreamProgressStore::changed(const QString &key)
{
    m_changed.insert(key);
    if (std::exchange(m_writeQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] { write(); }, Qt::QueuedConnection);
}

void StreamProgressStore::setValue(const QString &key, qint64 value)
{
    const auto found = m_values.constFind(key);
    if (found != m_values.cend() && *found == value)
        return;
    m_values.insert(key, value);
    changed(key);
}

void StreamProgressStore::remove(const QString &key)
{
    if (m_values.remove(key))
        changed(key);
}

void StreamProgressStore::removeStartingWith(const QString &prefix)
{
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key().startsWith(prefix)) {
            changed(it.key());
            it = m_values.erase(it);
        } else {
            ++it;
        }
    }
}

void StreamProgressStore::write()
{
    m_writeQueued = false;
    if (m_changed.isEmpty())
        return;
    exec("BEGIN IMMEDIATE");
    for (const QString &key : std::as_const(m_changed)) {
        const QByteArray name = key.toUtf8();
        const auto found = m_values.constFind(key);
        sqlite3_stmt *statement = found == m_values.cend() ? m_delete : m_upsert;
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (found != m_values.cend())
            sqlite3_bind_int64(statement, 2, *found);
        if (sqlite3_step(statement) != SQLITE_DONE)
            qWarning() << "healthkit: stream progress not written:" << sqlite3_errmsg(m_db);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (!exec("COMMIT")) {
        qWarning() << "healthkit: stream progress not written:" << sqlite3_errmsg(m_db);
        exec("ROLLBACK");
        return;
    }
    m_changed.clear();
}

namespace syncwindows {

Timestamp historyFloor()
{
    return fromDateTime(QDateTime(QDate(2014, 9, 17), QTime(0, 0), Qt::LocalTime));
}

Timestamp recentStart(Timestamp now)
{
    const QDateTime local = toDateTime(now).toLocalTime().addDays(-7);
    if (!local.isValid())
        return now - std::chrono::seconds(604'800);
    // Keep the sub-millisecond part of `now`, which QDateTime drops.
    return fromDateTime(local) + (now - std::chrono::floor<std::chrono::milliseconds>(now));
}

Timestamp recentWindowStart(std::optional<Timestamp> lastRecentUpload, Timestamp now, Timestamp recentStart)
{
    if (!lastRecentUpload)
        return recentStart;
    return std::min(*lastRecentUpload - recentOverlap, now);
}

std::optional<HealthKitSyncWindow> historyWindow(std::optional<Timestamp> cursor, Timestamp recentStart,
                                                 Timestamp floor)
{
    const Timestamp end = std::min(recentStart, std::max(floor, cursor.value_or(recentStart)));
    if (floor >= end)
        return std::nullopt;
    const Timestamp start = std::max(floor, end - historyWindowLength);
    return HealthKitSyncWindow{start, end, start <= floor};
}

} // namespace syncwindows

HealthKitSyncSettings::HealthKitSyncSettings(QSettings &settings, QString userID)
    : m_settings(settings)
    , m_streams(StreamProgressStore::of(settings))
    , m_userID(std::move(userID))
    , m_prefix(streamPrefix(m_userID))
{
}

QString HealthKitSyncSettings::streamPrefix(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-stream.") + userID + u'.';
}

QString HealthKitSyncSettings::fullResyncKey(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-full-resync.") + userID;
}

QString HealthKitSyncSettings::recentPriorityKey(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-recent-priority.") + userID;
}

QString HealthKitSyncSettings::legacyLastImportKey(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-last-import.") + userID;
}

QString HealthKitSyncSettings::handledResyncKey(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-handled-resync.") + userID;
}

QString HealthKitSyncSettings::settingsReviewKey(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-settings-review.") + userID;
}

QString HealthKitSyncSettings::recentAnchorKey(const QString &userID)
{
    return QStringLiteral("brevaro.healthkit-recent-anchor.") + userID;
}

std::optional<Timestamp> HealthKitSyncSettings::date(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime at = value.toDateTime();
    if (!at.isValid())
        return std::nullopt;
    return fromDateTime(at);
}

void HealthKitSyncSettings::setDate(const QString &key, Timestamp at)
{
    m_settings.setValue(key, toDateTime(at));
}

// An unchanged value is not written again: every write makes the settings store rewrite and sync
// its whole file.
void HealthKitSyncSettings::setFlag(const QString &key, bool on)
{
    if (m_settings.contains(key) && m_settings.value(key).toBool() == on)
        return;
    m_settings.setValue(key, on);
}

void HealthKitSyncSettings::setNumber(const QString &key, qint64 number)
{
    bool ok = false;
    if (m_settings.value(key).toLongLong(&ok) == number && ok)
        return;
    m_settings.setValue(key, number);
}

std::optional<Timestamp> HealthKitSyncSettings::cursor(const QString &stream) const
{
    const std::optional<qint64> ms = m_streams.value(m_prefix + QStringLiteral("cursor.") + stream);
    if (!ms)
        return std::nullopt;
    return Timestamp(std::chrono::milliseconds(*ms));
}

void HealthKitSyncSettings::setCursor(const QString &stream, Timestamp at)
{
    m_streams.setValue(m_prefix + QStringLiteral("cursor.") + stream,
                       std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count());
}

bool HealthKitSyncSettings::isComplete(const QString &stream) const
{
    return m_streams.value(m_prefix + QStringLiteral("complete.") + stream).value_or(0) != 0;
}

void HealthKitSyncSettings::setComplete(const QString &stream)
{
    m_streams.setValue(m_prefix + QStringLiteral("complete.") + stream, 1);
}

int HealthKitSyncSettings::roundRobin() const
{
    return int(m_streams.value(m_prefix + QStringLiteral("round-robin")).value_or(0));
}

void HealthKitSyncSettings::setRoundRobin(int offset)
{
    m_streams.setValue(m_prefix + QStringLiteral("round-robin"), offset);
}

bool HealthKitSyncSettings::migrated() const
{
    return m_streams.value(m_prefix + QStringLiteral("migration-v1")).value_or(0) != 0;
}

void HealthKitSyncSettings::setMigrated()
{
    m_streams.setValue(m_prefix + QStringLiteral("migration-v1"), 1);
}

bool HealthKitSyncSettings::fullResyncPending() const
{
    return m_settings.value(fullResyncKey(m_userID), false).toBool();
}

void HealthKitSyncSettings::setFullResyncPending(bool pending)
{
    setFlag(fullResyncKey(m_userID), pending);
}

std::optional<Timestamp> HealthKitSyncSettings::recentPriority() const
{
    return date(recentPriorityKey(m_userID));
}

void HealthKitSyncSettings::setRecentPriority(Timestamp at)
{
    setDate(recentPriorityKey(m_userID), at);
}

std::optional<Timestamp> HealthKitSyncSettings::legacyLastImport() const
{
    return date(legacyLastImportKey(m_userID));
}

std::optional<qint64> HealthKitSyncSettings::recentAnchor() const
{
    const QVariant value = m_settings.value(recentAnchorKey(m_userID));
    bool ok = false;
    const qint64 anchor = value.toLongLong(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return anchor;
}

void HealthKitSyncSettings::setRecentAnchor(qint64 anchor)
{
    setNumber(recentAnchorKey(m_userID), anchor);
}

QStringList HealthKitSyncSettings::incomplete(const QStringList &streams) const
{
    QStringList result;
    for (const auto &stream : streams)
        if (!isComplete(stream))
            result << stream;
    return result;
}

namespace {
std::atomic<quint64> streamResets{0};
} // namespace

quint64 HealthKitSyncSettings::streamStateResets()
{
    return streamResets.load();
}

void HealthKitSyncSettings::removeStreamState()
{
    ++streamResets;
    m_streams.removeStartingWith(m_prefix);
}

void HealthKitSyncSettings::removeStream(const QString &stream)
{
    ++streamResets;
    m_streams.remove(m_prefix + QStringLiteral("cursor.") + stream);
    m_streams.remove(m_prefix + QStringLiteral("complete.") + stream);
}

void HealthKitSyncSettings::removeRecentState()
{
    m_settings.remove(recentPriorityKey(m_userID));
    m_settings.remove(recentAnchorKey(m_userID));
}

HistoryPassChoice chooseHistoryStreams(const QStringList &incomplete, int offset, int count)
{
    HistoryPassChoice choice;
    choice.streams = rotatingWindow(incomplete, offset, count);
    if (!incomplete.isEmpty()) {
        const auto n = static_cast<qint64>(incomplete.size());
        const qint64 next = (static_cast<qint64>(offset) + choice.streams.size()) % n;
        choice.nextOffset = static_cast<int>((next + n) % n);
    }
    return choice;
}

} // namespace brevaro
