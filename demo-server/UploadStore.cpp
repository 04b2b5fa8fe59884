#include "demo-server/UploadStore.h"
#include "demo-server/WorkoutTracks.h"

#include "model/codec/Codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>

namespace brevaro::demo {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

std::int64_t microsOf(Timestamp time)
{
    return time.time_since_epoch().count();
}

Timestamp timeOf(std::int64_t micros)
{
    return Timestamp(std::chrono::microseconds(micros));
}

// Version 1: measurements, workouts (record without track, track apart) and nutrition, each
// record in the JSON form the server answers with. Version 2: a measurement's metadata kept once in
// "metadata" and named by the row's "metadata_id"; its record then leaves it out. Version 3: each
// metric's values per day packed in "reading_days" (ReadingDays.h), and the rows of each table
// counted in "counts", both kept up to date by every upload. Version 4: a measurement's key no
// longer indexed; "measurement_keys" holds the hash of each row's key (uploadKeyHash). Version 5: the
// measurements' rows packed into runs, a run per upload request, with their keys' hashes
// (MeasurementRuns.h), and each metric's longest value in "metric_spans"; the packed days are
// the only index of the values.
constexpr const char *schema = R"sql(
CREATE TABLE IF NOT EXISTS measurement_runs(
  first INTEGER PRIMARY KEY, count INTEGER NOT NULL, hashes BLOB NOT NULL, entries BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS metric_spans(metric TEXT PRIMARY KEY, longest INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS metadata(id INTEGER PRIMARY KEY, text BLOB NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS workouts(
  key TEXT NOT NULL UNIQUE, id TEXT NOT NULL, start_at INTEGER NOT NULL, record BLOB NOT NULL, track BLOB);
CREATE INDEX IF NOT EXISTS workouts_by_id ON workouts(id);
CREATE TABLE IF NOT EXISTS nutrition(key TEXT NOT NULL UNIQUE, record BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS reading_days(
  metric TEXT NOT NULL, day INTEGER NOT NULL, part INTEGER NOT NULL, unit TEXT NOT NULL, readings BLOB NOT NULL,
  PRIMARY KEY(metric, day, part));
CREATE TABLE IF NOT EXISTS counts(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
PRAGMA user_version = 5;
)sql";
constexpr qint64 schemaVersion = 5;

// Values per run at most: a request's worth, and what a read of a single row decodes.
constexpr std::size_t runSize = 1024;
// Runs kept decoded in memory at most.
constexpr std::size_t runCacheSize = 64;

// Distinct metadata texts kept in memory at most, each way.
constexpr std::size_t metadataCacheSize = 4096;

// Metadata is a record's last field: its JSON goes before the record's closing brace.
constexpr QByteArrayView metadataKey = R"(,"metadata":)";

// The days a window's values start on.
std::pair<std::int64_t, std::int64_t> daysOf(const std::optional<Timestamp> &from, const std::optional<Timestamp> &to)
{
    return {from ? readingDayOf(microsOf(*from)) : std::numeric_limits<std::int64_t>::min(),
            to ? readingDayOf(microsOf(*to)) : std::numeric_limits<std::int64_t>::max()};
}

} // namespace

// A prepared statement of the store's database; binds and reads the few column types the store has.
class UploadStore::Statement
{
public:
    Statement(const UploadStore &store, const char *sql) : m_store(store)
    {
        if (sqlite3_prepare_v2(store.m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            store.failWith(QStringLiteral("kann nicht gelesen werden"));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bindText(int index, QByteArrayView utf8)
    {
        sqlite3_bind_text(m_statement, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, const QByteArray &blob)
    {
        sqlite3_bind_blob(m_statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, std::int64_t number)
    {
        sqlite3_bind_int64(m_statement, index, number);
        return *this;
    }
    Statement &bind(int index, double number)
    {
        sqlite3_bind_double(m_statement, index, number);
        return *this;
    }
    // True while there is a row.
    bool next()
    {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            m_store.failWith(QStringLiteral("kann nicht gelesen werden"));
        return false;
    }
    void run()
    {
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            m_store.failWith(QStringLiteral("kann nicht geschrieben werden"));
        reset();
    }
    void reset() { sqlite3_reset(m_statement); }

    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::optional<std::int64_t> optionalInteger(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional(integer(column));
    }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    QByteArrayView bytes(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return {data, sqlite3_column_bytes(m_statement, column)};
    }
    template <class Record>
    Record record(int column) const
    {
        return json::decode<Record>(bytes(column));
    }

private:
    const UploadStore &m_store;
    sqlite3_stmt *m_statement = nullptr;
};

// One metric's packed values on a run of days, a day at a time, in the order asked for: newest
// first in the order the days keep them in (start, end, value, unit, row), or by start and row,
// oldest or newest first.
class UploadStore::DayCursor
{
public:
    enum class Order { newestFirst, oldestByRow, newestByRow };
    struct Unit
    {
        QByteArray bytes; // in the order of the days' values
        QString text;
    };
    struct Value
    {
        PackedReading reading;
        const Unit *unit = nullptr;
    };

    DayCursor(const UploadStore &store, const QString &metric, std::pair<std::int64_t, std::int64_t> days, Order order)
        : m_query(store, newest(order) ? "SELECT day, unit, readings FROM reading_days WHERE metric = ?1 AND day "
                                         "BETWEEN ?2 AND ?3 ORDER BY metric DESC, day DESC, part DESC"
                                       : "SELECT day, unit, readings FROM reading_days WHERE metric = ?1 AND day "
                                         "BETWEEN ?2 AND ?3 ORDER BY metric, day, part"),
          m_order(order)
    {
        m_query.bind(1, metric).bind(2, days.first).bind(3, days.second);
        m_onPart = m_query.next();
    }

    // The next value, or null after the last.
    const Value *next()
    {
        if (m_at == m_values.size() && !loadDay())
            return nullptr;
        return &m_values[m_at++];
    }

private:
    static bool newest(Order order) { return order != Order::oldestByRow; }

    // The parts of the next day that has values.
    bool loadDay()
    {
        m_values.clear();
        m_at = 0;
        while (m_values.empty() && m_onPart) {
            const std::int64_t day = m_query.integer(0);
            do {
                takePart();
                m_onPart = m_query.next();
            } while (m_onPart && m_query.integer(0) == day);
        }
        const auto byRow = [](const Value &a, const Value &b) {
            return std::tie(a.reading.startAt, a.reading.row) < std::tie(b.reading.startAt, b.reading.row);
        };
        if (m_order == Order::oldestByRow)
            std::sort(m_values.begin(), m_values.end(), byRow);
        else if (m_order == Order::newestByRow)
            std::sort(m_values.rbegin(), m_values.rend(), byRow);
        return !m_values.empty();
    }

    void takePart()
    {
        // Every value of a metric has the same unit as a rule: a new one only when it changes.
        if (m_units.empty() || m_query.bytes(1) != m_units.back().bytes)
            m_units.push_back({m_query.bytes(1).toByteArray(), QString::fromUtf8(m_query.bytes(1))});
        const Unit &unit = m_units.back();
        // A day's parts are runs of its order: newest first, each is read backwards.
        const auto from = m_values.size();
        forEachPackedReading(m_query.bytes(2), [&](const PackedReading &reading) { m_values.push_back({reading, &unit}); });
        if (newest(m_order))
            std::reverse(m_values.begin() + qsizetype(from), m_values.end());
    }

    Statement m_query;
    Order m_order;
    // The query stands on a part not yet taken.
    bool m_onPart = false;
    // The units met so far; a deque, so the values' pointers stay.
    std::deque<Unit> m_units;
    std::vector<Value> m_values;
    std::size_t m_at = 0;
};

// What an upload changes in the packed days: per metric and day, the rows that leave it and the
// values that join it.
class UploadStore::DayChanges
{
public:
    struct Change
    {
        std::set<std::int64_t> leaving;
        std::vector<UnitReading> joining;
    };

    void join(const Measurement &m, std::int64_t row)
    {
        if (m.unit != m_unitText) {
            m_unitText = m.unit;
            m_unit = m.unit.toUtf8();
        }
        changeOf(m).joining.push_back({m_unit, {microsOf(m.startAt), microsOf(m.endAt), m.value, row}});
    }
    // A row's value as it was: taken out of its day, whether stored or joined by this upload.
    void leave(const Measurement &m, std::int64_t row)
    {
        Change &change = changeOf(m);
        const auto joined = std::find_if(change.joining.begin(), change.joining.end(),
                                         [row](const UnitReading &joining) { return joining.reading.row == row; });
        if (joined != change.joining.end())
            change.joining.erase(joined);
        else
            change.leaving.insert(row);
    }
    const std::map<std::pair<QString, std::int64_t>, Change> &days() const { return m_days; }

private:
    // The values of an upload mostly come metric by metric and day by day: the last day is kept at hand.
    Change &changeOf(const Measurement &m)
    {
        const std::int64_t day = readingDayOf(microsOf(m.startAt));
        if (!m_last || day != m_lastDay.second || m.metric != m_lastDay.first) {
            m_lastDay = {m.metric, day};
            m_last = &m_days[m_lastDay];
        }
        return *m_last;
    }

    std::map<std::pair<QString, std::int64_t>, Change> m_days;
    std::pair<QString, std::int64_t> m_lastDay;
    Change *m_last = nullptr;
    QString m_unitText;
    QByteArray m_unit;
};

std::uint64_t uploadKeyHash(const QString &key)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : key.toUtf8()) {
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

QString uploadStorePath(const QString &stateFile)
{
    const QFileInfo info(stateFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".uploads.sqlite"));
}

UploadStore::UploadStore(const QString &path) : m_path(path)
{
    if (!path.isEmpty()) {
        // Health data: created for the owner only; SQLite gives its journal files the same mode.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(QStringLiteral("Die Upload-Datenbank %1 kann nicht angelegt werden.").arg(path));
        ::close(fd);
    }
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path);
    // Used from one thread: no locks around each call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK)
        failWith(QStringLiteral("kann nicht geöffnet werden"));
    try {
        // Not a database (or a damaged one): this fails before anything is written.
        const qint64 version = userVersion();
        if (version > schemaVersion)
            fail(QStringLiteral("Die Upload-Datenbank %1 stammt aus einer neueren Version.").arg(path));
        // Read through a cache, not from a mapping of the file: each first touch of a mapped page
        // faults, which made the first reads after a start two to three times slower than the later
        // ones. Large pages: a request's run and the days it changes fill a few of them, not dozens
        // of small ones, each a frame of its own in the log. Every upload request rewrites the last
        // pages of the runs and the packed days: copied back to the file every 256 MB of log, each
        // such page is copied once for many requests. The log is cut back to 64 MB after that, and
        // emptied once the uploads pause.
        execute("PRAGMA page_size = 16384; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                "PRAGMA cache_size = -65536; PRAGMA mmap_size = 0; PRAGMA wal_autocheckpoint = 16384; "
                "PRAGMA journal_size_limit = 67108864;");
        execute("BEGIN IMMEDIATE");
        // Rows of version 1 keep their whole record and no metadata id.
        if (version == 1)
            execute("ALTER TABLE measurements ADD COLUMN metadata_id INTEGER");
        execute(schema);
        const bool earlier = version > 0 && version < schemaVersion;
        if (earlier) {
            qInfo("brevaro-demo-server: taking over the uploads of an earlier version (once, a few seconds per 400,000)");
            takeOverMeasurements(version);
        }
        execute("COMMIT");
        // Taken over (this time, or by a start that ended before it was compacted).
        if (single("PRAGMA freelist_count") * 2 > single("PRAGMA page_count"))
            compact();
        countAll();
        m_nextRow = std::max<std::int64_t>(1, single("SELECT IFNULL(MAX(first + count), 1) FROM measurement_runs"));
    } catch (...) {
        close();
        throw;
    }
    m_pause.setSingleShot(true);
    m_pause.setInterval(uploadPause);
    m_pause.callOnTimeout([this] {
        if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            qWarning("brevaro-demo-server: the upload log could not be copied back: %s", sqlite3_errmsg(m_db));
    });
}

UploadStore::~UploadStore()
{
    close();
}

void UploadStore::close()
{
    m_runQuery.reset();
    sqlite3_close(m_db);
}

void UploadStore::failWith(const QString &what) const
{
    const QString where = m_path.isEmpty() ? QStringLiteral("im Speicher") : m_path;
    fail(QStringLiteral("Die Upload-Datenbank %1 %2: %3").arg(where, what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void UploadStore::execute(const char *sql) const
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        fail(QStringLiteral("Die Upload-Datenbank %1 kann nicht benutzt werden: %2").arg(m_path, text));
    }
}

qint64 UploadStore::count(const char *table) const
{
    // Kept as the rows go in: counting them walks a whole table, seconds on a start from a cold disk.
    Statement query(*this, "SELECT value FROM counts WHERE name = ?");
    query.bind(1, QString::fromLatin1(table));
    return query.next() ? query.integer(0) : 0;
}

qint64 UploadStore::userVersion() const
{
    return single("PRAGMA user_version");
}

qint64 UploadStore::single(const char *sql) const
{
    Statement statement(*this, sql);
    statement.next();
    return statement.integer(0);
}

void UploadStore::takeOverMeasurements(qint64 version)
{
    if (version < 3) {
        packAllDays();
        execute("INSERT OR REPLACE INTO counts SELECT 'measurements', COUNT(*) FROM measurements; "
                "INSERT OR REPLACE INTO counts SELECT 'workouts', COUNT(*) FROM workouts; "
                "INSERT OR REPLACE INTO counts SELECT 'nutrition', COUNT(*) FROM nutrition;");
    }
    execute("INSERT OR REPLACE INTO metric_spans SELECT metric, MAX(MAX(end_at - start_at), 0) FROM measurements "
            "GROUP BY metric");
    // Row ids stay as they were: the packed days and the answers name them. A run ends at a gap.
    Statement rows(*this, "SELECT rowid, key, record, metadata_id FROM measurements ORDER BY rowid");
    std::vector<StoredMeasurement> run;
    std::int64_t first = 0;
    const auto putTaken = [&] {
        if (!run.empty())
            putRun(first, run);
        run.clear();
    };
    while (rows.next()) {
        const std::int64_t row = rows.integer(0);
        if (row != first + std::int64_t(run.size()) || run.size() == runSize) {
            putTaken();
            first = row;
        }
        StoredMeasurement stored{QString::fromUtf8(rows.bytes(1)), rows.record<Measurement>(2),
                                 rows.optionalInteger(3).value_or(0)};
        // A record of the first version holds its metadata.
        if (stored.value.metadata) {
            stored.metadataID = metadataID(json::encode(*stored.value.metadata));
            stored.value.metadata.reset();
        }
        run.push_back(std::move(stored));
    }
    putTaken();
    rows.reset();
    execute("DROP TABLE measurements; DROP TABLE IF EXISTS measurement_keys");
}

void UploadStore::compact()
{
    // Most of the file is the pages of the rows taken over, free until the file is written anew,
    // with the page size of a new one; not done (with a warning) when there is no room for the copy.
    qInfo("brevaro-demo-server: compacting the upload database (once, a few seconds)");
    char *message = nullptr;
    if (sqlite3_exec(m_db, "PRAGMA journal_mode = DELETE; PRAGMA page_size = 16384; VACUUM;", nullptr, nullptr, &message)
        != SQLITE_OK) {
        qWarning("brevaro-demo-server: the upload database keeps its size: %s", message ? message : "");
        sqlite3_free(message);
    }
    execute("PRAGMA journal_mode = WAL");
}

void UploadStore::putRun(std::int64_t first, std::span<const StoredMeasurement> values)
{
    QByteArray hashes(qsizetype(values.size()) * 8, Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i)
        qToLittleEndian(uploadKeyHash(values[i].key), hashes.data() + i * 8);
    Statement put(*this, "INSERT OR REPLACE INTO measurement_runs(first, count, hashes, entries) VALUES(?, ?, ?, ?)");
    put.bind(1, first).bind(2, std::int64_t(values.size())).bind(3, hashes).bind(4, MeasurementRun::pack(values));
    put.run();
}

void UploadStore::loadKeys()
{
    // Read when the first upload after a start needs them, not at the start.
    if (m_keysLoaded)
        return;
    m_keys.reserve(qsizetype(m_measurementCount));
    Statement query(*this, "SELECT first, hashes FROM measurement_runs");
    while (query.next()) {
        const QByteArrayView hashes = query.bytes(1);
        for (qsizetype at = 0; at + 8 <= hashes.size(); at += 8)
            m_keys.insert(qFromLittleEndian<std::uint64_t>(hashes.data() + at), query.integer(0) + at / 8);
    }
    m_keysLoaded = true;
}

void UploadStore::countAll()
{
    m_measurementCount = count("measurements");
    m_workoutCount = count("workouts");
    m_nutritionCount = count("nutrition");
}

std::int64_t UploadStore::metadataID(const QByteArray &text)
{
    if (const auto known = m_metadataIDs.find(text); known != m_metadataIDs.end())
        return known->second;
    // Samples whose metadata differs each time are kept apart all the same, just not remembered.
    if (m_metadataIDs.size() >= metadataCacheSize)
        m_metadataIDs.clear();
    Statement put(*this, "INSERT OR IGNORE INTO metadata(text) VALUES(?)");
    put.bind(1, text).run();
    Statement find(*this, "SELECT id FROM metadata WHERE text = ?");
    find.bind(1, text);
    if (!find.next())
        failWith(QStringLiteral("kann nicht geschrieben werden"));
    const std::int64_t id = find.integer(0);
    m_metadataIDs.emplace(text, id);
    return id;
}

void UploadStore::add(std::vector<UploadedMeasurement> measurements, const std::vector<UploadedWorkout> &workouts,
                      const std::vector<std::pair<QString, HealthKitNutrition>> &nutrition)
{
    // Counted as they go in: a count of every row after each upload piece would cost more than the piece.
    qint64 newWorkouts = 0, newNutrition = 0;
    // A workout's or nutrition entry's key seen before is replaced: the insert leaves it, the
    // replacement takes its place. Both take the same parameters, bound to the second only when needed.
    const auto put = [this](Statement &insert, Statement &replace, const auto &bindRow) {
        bindRow(insert);
        insert.run();
        if (sqlite3_changes(m_db) > 0)
            return 1;
        bindRow(replace);
        replace.run();
        return 0;
    };
    if (!nutrition.empty()) {
        m_nutrition.reset();
        ++m_nutritionRevision;
    }
    loadKeys();
    // The new rows, from m_nextRow on, and the stored runs with a value this upload replaces.
    std::vector<StoredMeasurement> added;
    added.reserve(measurements.size());
    std::map<std::int64_t, std::vector<StoredMeasurement>> changedRuns;
    DayChanges days;
    execute("BEGIN IMMEDIATE");
    try {
        // A row this upload added or changed, or null.
        const auto current = [&](std::int64_t row) -> StoredMeasurement * {
            if (row >= m_nextRow)
                return &added[std::size_t(row - m_nextRow)];
            auto changed = changedRuns.upper_bound(row);
            if (changed == changedRuns.begin())
                return nullptr;
            --changed;
            const auto at = std::size_t(row - changed->first);
            return at < changed->second.size() ? &changed->second[at] : nullptr;
        };
        // The row that holds a key, or 0: among the rows of its hash, the one whose key it is.
        const auto rowOf = [&](std::uint64_t hash, const QString &key) {
            const auto [from, to] = m_keys.equal_range(hash);
            for (auto row = from; row != to; ++row) {
                const StoredMeasurement *pending = current(*row);
                if ((pending ? pending->key : stored(*row).key) == key)
                    return *row;
            }
            return std::int64_t(0);
        };
        std::map<QString, std::int64_t> longest;
        for (UploadedMeasurement &upload : measurements) {
            if (!std::isfinite(upload.value.value))
                fail(QStringLiteral("Ein hochgeladener Wert ist keine Zahl."));
            const std::uint64_t hash = uploadKeyHash(upload.key);
            StoredMeasurement value{std::move(upload.key), std::move(upload.value),
                                    upload.metadata.isEmpty() ? 0 : metadataID(upload.metadata)};
            value.value.metadata.reset();
            const Measurement &m = value.value;
            std::int64_t &span = longest[m.metric];
            span = std::max(span, microsOf(m.endAt) - microsOf(m.startAt));
            const std::int64_t earlier = rowOf(hash, value.key);
            if (!earlier) {
                const std::int64_t row = m_nextRow + std::int64_t(added.size());
                days.join(m, row);
                added.push_back(std::move(value));
                m_keys.insert(hash, row);
                continue;
            }
            // Replaced in place: the row keeps its number, its run is written again.
            if (!current(earlier)) {
                const auto &[first, run] = runOf(earlier);
                changedRuns.emplace(first, run->all());
            }
            StoredMeasurement *slot = current(earlier);
            days.leave(slot->value, earlier);
            days.join(m, earlier);
            *slot = std::move(value);
        }
        for (std::size_t at = 0; at < added.size(); at += runSize) {
            const std::size_t count = std::min(runSize, added.size() - at);
            putRun(m_nextRow + std::int64_t(at), std::span(added).subspan(at, count));
        }
        for (const auto &[first, values] : changedRuns)
            putRun(first, values);
        packDays(days);
        // Written only when it grows: most requests leave every metric's longest value as it was.
        Statement spanned(*this, "INSERT OR REPLACE INTO metric_spans(metric, longest) VALUES(?, ?)");
        for (const auto &[metric, span] : longest) {
            const auto known = spans().find(metric);
            if (known != spans().end() && known->second >= span)
                continue;
            spanned.bind(1, metric).bind(2, span).run();
            (*m_spans)[metric] = span;
        }
        Statement insertWorkout(*this, "INSERT OR IGNORE INTO workouts(key, id, start_at, record, track) VALUES(?1, ?2, ?3, ?4, ?5)");
        Statement replaceWorkout(*this, "UPDATE workouts SET id = ?2, start_at = ?3, record = ?4, track = ?5 WHERE key = ?1");
        for (const UploadedWorkout &uploaded : workouts) {
            const Workout &workout = uploaded.workout;
            const QByteArray listedText = json::encode(workout);
            newWorkouts += put(insertWorkout, replaceWorkout, [&](Statement &row) {
                row.bind(1, uploaded.key).bind(2, workout.id).bind(3, microsOf(workout.startAt)).bind(4, listedText)
                    .bind(5, uploaded.track);
            });
        }
        Statement insertNutrition(*this, "INSERT OR IGNORE INTO nutrition(key, record) VALUES(?1, ?2)");
        Statement replaceNutrition(*this, "UPDATE nutrition SET record = ?2 WHERE key = ?1");
        for (const auto &[key, entry] : nutrition) {
            const QByteArray text = json::encode(entry);
            newNutrition += put(insertNutrition, replaceNutrition, [&](Statement &row) { row.bind(1, key).bind(2, text); });
        }
        Statement counted(*this, "INSERT INTO counts(name, value) VALUES(?, ?) "
                                 "ON CONFLICT(name) DO UPDATE SET value = value + excluded.value");
        for (const auto &[table, count] : {std::pair("measurements", qint64(added.size())), std::pair("workouts", newWorkouts),
                                           std::pair("nutrition", newNutrition)}) {
            if (count > 0)
                counted.bind(1, QString::fromLatin1(table)).bind(2, std::int64_t(count)).run();
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The keys of this upload's rows are read again from what the rollback left.
        m_keys.clear();
        m_keysLoaded = false;
        m_spans.reset();
        // Ids of metadata rows the rollback took back must not be used again.
        m_metadataIDs.clear();
        m_metadataTexts.clear();
        m_metadataObjects.clear();
        throw;
    }
    for (const auto &[first, values] : changedRuns)
        m_runs.erase(first);
    m_pause.start();
    m_nextRow += std::int64_t(added.size());
    m_measurementCount += qint64(added.size());
    m_workoutCount += newWorkouts;
    m_nutritionCount += newNutrition;
}

const QByteArray &UploadStore::metadataText(std::int64_t id) const
{
    auto known = m_metadataTexts.find(id);
    if (known == m_metadataTexts.end()) {
        if (m_metadataTexts.size() >= metadataCacheSize)
            m_metadataTexts.clear();
        Statement query(*this, "SELECT text FROM metadata WHERE id = ?");
        query.bind(1, id);
        if (!query.next())
            fail(QStringLiteral("Ein gespeicherter Wert fehlt."));
        known = m_metadataTexts.emplace(id, query.bytes(0).toByteArray()).first;
    }
    return known->second;
}

UploadStore::Run UploadStore::runOf(std::int64_t row) const
{
    if (auto cached = m_runs.upper_bound(row); cached != m_runs.begin()) {
        --cached;
        if (row - cached->first < std::int64_t(cached->second->size()))
            return *cached;
    }
    // Asked for each value read whose run is not at hand: prepared once, and reset around each use
    // so that it holds no read open.
    if (!m_runQuery)
        m_runQuery = std::make_unique<Statement>(*this, "SELECT first, entries FROM measurement_runs WHERE first <= ? "
                                                        "ORDER BY first DESC LIMIT 1");
    m_runQuery->reset();
    m_runQuery->bind(1, row);
    const bool found = m_runQuery->next();
    const std::int64_t first = found ? m_runQuery->integer(0) : 0;
    const QByteArray entries = found ? m_runQuery->bytes(1).toByteArray() : QByteArray();
    m_runQuery->reset();
    if (!found)
        fail(QStringLiteral("Ein gespeicherter Wert fehlt."));
    auto run = std::make_shared<const MeasurementRun>(entries);
    if (row - first >= std::int64_t(run->size()))
        fail(QStringLiteral("Ein gespeicherter Wert fehlt."));
    if (m_runs.size() >= runCacheSize)
        m_runs.clear();
    return *m_runs.emplace(first, std::move(run)).first;
}

StoredMeasurement UploadStore::stored(std::int64_t row) const
{
    const auto &[first, run] = runOf(row);
    return run->at(std::size_t(row - first));
}

QByteArray UploadStore::textOf(const StoredMeasurement &stored) const
{
    QByteArray text = json::encode(stored.value);
    if (stored.metadataID > 0) {
        const QByteArray &metadata = metadataText(stored.metadataID);
        text.chop(1);
        text.append(metadataKey).append(metadata).append('}');
    }
    return text;
}

Measurement UploadStore::measurementOf(const StoredMeasurement &stored) const
{
    Measurement m = stored.value;
    if (stored.metadataID > 0) {
        auto known = m_metadataObjects.find(stored.metadataID);
        if (known == m_metadataObjects.end() && m_metadataObjects.size() >= metadataCacheSize)
            m_metadataObjects.clear();
        if (known == m_metadataObjects.end())
            known = m_metadataObjects.emplace(stored.metadataID, json::decode<JSONObject>(metadataText(stored.metadataID))).first;
        m.metadata = known->second;
    }
    return m;
}

std::vector<MeasurementText> UploadStore::newest(const std::optional<QString> &metric, const TimeWindow &window,
                                                 std::size_t limit) const
{
    std::vector<MeasurementText> found;
    const auto days = daysOf(window.from, window.to);
    // The next value of a cursor in the window.
    const auto nextOf = [&window](DayCursor &cursor) {
        const DayCursor::Value *value = cursor.next();
        while (value && !window.contains(timeOf(value->reading.startAt)))
            value = cursor.next();
        return value;
    };
    if (metric) {
        DayCursor cursor(*this, *metric, days, DayCursor::Order::newestFirst);
        while (found.size() < limit) {
            const DayCursor::Value *value = nextOf(cursor);
            if (!value)
                break;
            found.push_back({timeOf(value->reading.startAt), textOf(stored(value->reading.row))});
        }
        return found;
    }
    // Every metric's values merged newest first (the same start: the later row first).
    struct Stream
    {
        std::unique_ptr<DayCursor> cursor;
        const DayCursor::Value *at = nullptr;
        std::pair<std::int64_t, std::int64_t> order() const { return {at->reading.startAt, at->reading.row}; }
    };
    std::vector<Stream> streams;
    for (const QString &name : metrics()) {
        Stream stream{std::make_unique<DayCursor>(*this, name, days, DayCursor::Order::newestByRow)};
        stream.at = nextOf(*stream.cursor);
        if (stream.at)
            streams.push_back(std::move(stream));
    }
    while (found.size() < limit && !streams.empty()) {
        const auto newest = std::max_element(streams.begin(), streams.end(),
                                             [](const Stream &a, const Stream &b) { return a.order() < b.order(); });
        found.push_back({timeOf(newest->at->reading.startAt), textOf(stored(newest->at->reading.row))});
        newest->at = nextOf(*newest->cursor);
        if (!newest->at)
            streams.erase(newest);
    }
    return found;
}

std::optional<Reading> UploadStore::latestBefore(const QString &metric, Timestamp before) const
{
    DayCursor cursor(*this, metric, daysOf(std::nullopt, before), DayCursor::Order::newestFirst);
    for (const DayCursor::Value *value = cursor.next(); value; value = cursor.next()) {
        const PackedReading &r = value->reading;
        if (r.startAt < microsOf(before))
            return Reading{timeOf(r.startAt), timeOf(r.endAt), r.value, value->unit->text, r.row};
    }
    return std::nullopt;
}

void UploadStore::readings(const QString &metric, const TimeWindow &window, const std::function<void(Reading)> &take) const
{
    // Whole days from the packed values; the window's first and last day cut to it value by value.
    Statement query(*this, "SELECT unit, readings FROM reading_days WHERE metric = ?3 AND day BETWEEN ?1 AND ?2 "
                           "ORDER BY metric, day, part");
    const auto [fromDay, toDay] = daysOf(window.from, window.to);
    query.bind(1, fromDay).bind(2, toDay).bind(3, metric);
    QByteArray unitBytes;
    QString unit;
    while (query.next()) {
        // Every value of a metric has the same unit, so the text is built once.
        if (const QByteArrayView bytes = query.bytes(0); bytes != unitBytes) {
            unitBytes = bytes.toByteArray();
            unit = QString::fromUtf8(unitBytes);
        }
        forEachPackedReading(query.bytes(1), [&](const PackedReading &packed) {
            const Timestamp start = timeOf(packed.startAt);
            if (window.contains(start))
                take(Reading{start, timeOf(packed.endAt), packed.value, unit, packed.row});
        });
    }
}

ReadingDayPacker::Write UploadStore::dayWriter()
{
    auto put = std::make_shared<Statement>(*this, "INSERT INTO reading_days(metric, day, part, unit, readings) VALUES(?, ?, ?, ?, ?)");
    return [put](QByteArrayView metric, std::int64_t day, int part, QByteArrayView unit, const QByteArray &packed) {
        put->bindText(1, metric).bind(2, day).bind(3, std::int64_t(part)).bindText(4, unit).bind(5, packed).run();
    };
}

void UploadStore::packDays(const DayChanges &changes)
{
    // Parts a day gathers from uploads that only add after its last value before it is packed anew.
    constexpr std::int64_t partsBeforeRepacking = 32;
    ReadingDayPacker packer(dayWriter());
    Statement lastPart(*this, "SELECT part, unit, readings FROM reading_days WHERE metric = ? AND day = ? "
                              "ORDER BY metric, day, part DESC LIMIT 1");
    Statement parts(*this, "SELECT unit, readings FROM reading_days WHERE metric = ? AND day = ? ORDER BY part");
    Statement drop(*this, "DELETE FROM reading_days WHERE metric = ? AND day = ?");
    std::vector<UnitReading> values;
    for (const auto &[day, change] : changes.days()) {
        values.assign(change.joining.begin(), change.joining.end());
        // Values that all come after the day's last one are added as parts of their own, as an
        // upload of the newest values does: the day is written anew only when values leave it or
        // come in between, or once it has gathered many parts.
        int firstPart = 0;
        lastPart.bind(1, day.first).bind(2, day.second);
        if (lastPart.next()) {
            UnitReading last{lastPart.bytes(1).toByteArray(), {}};
            forEachPackedReading(lastPart.bytes(2), [&last](const PackedReading &reading) { last.reading = reading; });
            const std::int64_t part = lastPart.integer(0);
            const bool appended = change.leaving.empty() && part + 1 < partsBeforeRepacking && !values.empty()
                               && last < *std::min_element(values.begin(), values.end());
            firstPart = appended ? int(part + 1) : -1;
        }
        lastPart.reset();
        if (firstPart < 0) {
            parts.bind(1, day.first).bind(2, day.second);
            while (parts.next()) {
                const QByteArray unit = parts.bytes(0).toByteArray();
                forEachPackedReading(parts.bytes(1), [&](const PackedReading &reading) {
                    if (!change.leaving.contains(reading.row))
                        values.push_back({unit, reading});
                });
            }
            parts.reset();
            drop.bind(1, day.first).bind(2, day.second).run();
            firstPart = 0;
        }
        std::sort(values.begin(), values.end());
        const QByteArray metric = day.first.toUtf8();
        packer.startNextDayAt(firstPart);
        for (const UnitReading &value : values)
            packer.add(metric, value.unit, value.reading);
    }
    packer.finish();
}

void UploadStore::packAllDays()
{
    // The rows of a version before the packed days.
    execute("DELETE FROM reading_days");
    ReadingDayPacker packer(dayWriter());
    Statement rows(*this, "SELECT metric, unit, start_at, end_at, value, rowid FROM measurements "
                          "ORDER BY metric, start_at, end_at, value, unit, rowid");
    while (rows.next())
        packer.add(rows.bytes(0), rows.bytes(1), {rows.integer(2), rows.integer(3), rows.real(4), rows.integer(5)});
    packer.finish();
}

std::vector<TextedMeasurement> UploadStore::overlapping(const QString &metric, const TimeWindow &window) const
{
    // A value overlaps from the day it starts on: those of its metric's longest value before the window on.
    const auto span = spans().find(metric);
    const std::int64_t longest = span != spans().end() ? span->second : 0;
    std::optional<Timestamp> firstStart = window.from;
    if (firstStart && microsOf(*firstStart) > std::numeric_limits<std::int64_t>::min() + longest)
        *firstStart -= std::chrono::microseconds(longest);
    else
        firstStart.reset();
    std::vector<TextedMeasurement> found;
    DayCursor cursor(*this, metric, daysOf(firstStart, window.to), DayCursor::Order::oldestByRow);
    for (const DayCursor::Value *value = cursor.next(); value; value = cursor.next()) {
        if (!window.overlaps(timeOf(value->reading.startAt), timeOf(value->reading.endAt)))
            continue;
        // Decoded without its metadata, answered with it.
        StoredMeasurement kept = stored(value->reading.row);
        QByteArray text = textOf(kept);
        found.push_back({std::move(kept.value), std::move(text)});
    }
    return found;
}

std::vector<QString> UploadStore::metrics() const
{
    // Each metric that ever had a value has its longest one noted.
    std::vector<QString> found;
    for (const auto &[metric, longest] : spans())
        found.push_back(metric);
    return found;
}

const std::map<QString, std::int64_t> &UploadStore::spans() const
{
    if (!m_spans) {
        std::map<QString, std::int64_t> found;
        Statement query(*this, "SELECT metric, longest FROM metric_spans");
        while (query.next())
            found.emplace(QString::fromUtf8(query.bytes(0)), query.integer(1));
        m_spans = std::move(found);
    }
    return *m_spans;
}

std::map<QString, Measurement> UploadStore::latestPerMetric() const
{
    std::map<QString, Measurement> latest;
    // A metric's newest value closes the last part of its last day.
    Statement lastPart(*this, "SELECT readings FROM reading_days WHERE metric = ? "
                              "ORDER BY metric DESC, day DESC, part DESC LIMIT 1");
    for (const QString &metric : metrics()) {
        lastPart.bind(1, metric);
        std::optional<std::int64_t> row;
        if (lastPart.next())
            forEachPackedReading(lastPart.bytes(0), [&row](const PackedReading &reading) { row = reading.row; });
        lastPart.reset();
        if (row)
            latest.emplace(metric, measurementOf(stored(*row)));
    }
    return latest;
}

Measurement UploadStore::measurement(std::int64_t row) const
{
    return measurementOf(stored(row));
}

QByteArray UploadStore::measurementText(std::int64_t row) const
{
    return textOf(stored(row));
}

std::vector<Workout> UploadStore::workouts() const
{
    Statement query(*this, "SELECT record FROM workouts ORDER BY start_at DESC, rowid");
    std::vector<Workout> found;
    while (query.next())
        found.push_back(query.record<Workout>(0));
    return found;
}

std::optional<Workout> UploadStore::workout(const QString &id) const
{
    Statement query(*this, "SELECT record, track FROM workouts WHERE id = ?");
    query.bind(1, id);
    if (!query.next())
        return std::nullopt;
    Workout workout = query.record<Workout>(0);
    if (!query.bytes(1).isEmpty())
        workout.track = unpackTrack(query.bytes(1));
    return workout;
}

const std::vector<HealthKitNutrition> &UploadStore::nutrition() const
{
    if (!m_nutrition) {
        Statement query(*this, "SELECT record FROM nutrition ORDER BY key");
        std::vector<HealthKitNutrition> found;
        while (query.next())
            found.push_back(query.record<HealthKitNutrition>(0));
        m_nutrition = std::move(found);
    }
    return *m_nutrition;
}

} // namespace brevaro::demo
