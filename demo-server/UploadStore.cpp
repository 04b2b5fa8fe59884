#include "demo-server/UploadStore.h"

#include "model/codec/Codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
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
// longer indexed; "measurement_keys" holds the hash of each row's key (KeyRows.h).
constexpr const char *measurementsTable = R"sql(
CREATE TABLE IF NOT EXISTS measurements(
  key TEXT NOT NULL, metric TEXT NOT NULL, start_at INTEGER NOT NULL, end_at INTEGER NOT NULL,
  value REAL NOT NULL, unit TEXT NOT NULL, record BLOB NOT NULL, metadata_id INTEGER);
)sql";
constexpr const char *schema = R"sql(
CREATE INDEX IF NOT EXISTS measurements_by_metric ON measurements(metric, start_at, end_at, value, unit);
CREATE TABLE IF NOT EXISTS measurement_keys(row INTEGER PRIMARY KEY, hash INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS metadata(id INTEGER PRIMARY KEY, text BLOB NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS workouts(
  key TEXT NOT NULL UNIQUE, id TEXT NOT NULL, start_at INTEGER NOT NULL, record BLOB NOT NULL, track BLOB);
CREATE INDEX IF NOT EXISTS workouts_by_id ON workouts(id);
CREATE TABLE IF NOT EXISTS nutrition(key TEXT NOT NULL UNIQUE, record BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS reading_days(
  metric TEXT NOT NULL, day INTEGER NOT NULL, part INTEGER NOT NULL, unit TEXT NOT NULL, readings BLOB NOT NULL,
  PRIMARY KEY(metric, day, part));
CREATE TABLE IF NOT EXISTS counts(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
PRAGMA user_version = 4;
)sql";
constexpr qint64 schemaVersion = 4;

// Distinct metadata texts kept in memory at most, each way.
constexpr std::size_t metadataCacheSize = 4096;

// Metadata is a record's last field: its JSON goes before the record's closing brace.
constexpr QByteArrayView metadataKey = R"(,"metadata":)";

// A new row's key hash, stored where the first upload after a start reads it back.
constexpr const char *keepKeyHash = "INSERT INTO measurement_keys(row, hash) VALUES(?, ?)";

// The values in the order the chart and day reads take them: the order of the metric index, so no sort runs.
constexpr const char *readingColumns = "SELECT metric, unit, start_at, end_at, value, rowid FROM measurements ";
constexpr const char *readingOrder = " ORDER BY metric, start_at, end_at, value, unit, rowid";

} // namespace

// A prepared statement, kept by the store for the next use of the same text; binds and reads the
// few column types the store has.
class UploadStore::Statement
{
public:
    Statement(const UploadStore &store, const char *sql) : m_store(store)
    {
        auto found = store.m_statements.find(std::string_view(sql));
        if (found == store.m_statements.end())
            found = store.m_statements.emplace(sql, Prepared{}).first;
        Prepared &kept = found->second;
        if (!kept.statement) {
            if (sqlite3_prepare_v3(store.m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept.statement, nullptr) != SQLITE_OK)
                store.failWith(QStringLiteral("kann nicht gelesen werden"));
        }
        if (!kept.inUse) {
            kept.inUse = true;
            m_kept = &kept;
            m_statement = kept.statement;
        } else if (sqlite3_prepare_v2(store.m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            // The same text once more while the kept one runs: one of its own for this use.
            store.failWith(QStringLiteral("kann nicht gelesen werden"));
        }
    }
    ~Statement()
    {
        if (!m_kept) {
            sqlite3_finalize(m_statement);
            return;
        }
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_kept->inUse = false;
    }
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
    // Row ids start at 1: 0 is none, stored as NULL.
    Statement &bindRowID(int index, std::int64_t row)
    {
        if (row > 0)
            return bind(index, row);
        sqlite3_bind_null(m_statement, index);
        return *this;
    }
    // A window's open ends as the widest bounds.
    Statement &bindWindow(int fromIndex, const TimeWindow &window)
    {
        bind(fromIndex, window.from ? microsOf(*window.from) : std::numeric_limits<std::int64_t>::min());
        return bind(fromIndex + 1, window.to ? microsOf(*window.to) : std::numeric_limits<std::int64_t>::max());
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
    Prepared *m_kept = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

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
        // ones. Every upload request rewrites the last pages of the table, its index and the packed
        // days: copied back to the file every 256 MB of log instead of every 4 MB, each such page is
        // copied once for many requests. The log is cut back to 64 MB after that, and emptied once
        // the uploads pause.
        execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; "
                "PRAGMA mmap_size = 0; PRAGMA wal_autocheckpoint = 65536; PRAGMA journal_size_limit = 67108864;");
        execute("BEGIN IMMEDIATE");
        // Rows of version 1 keep their whole record and no metadata id.
        if (version == 1)
            execute("ALTER TABLE measurements ADD COLUMN metadata_id INTEGER");
        const bool earlier = version > 0 && version < schemaVersion;
        if (earlier) {
            qInfo("brevaro-demo-server: taking over the uploads of an earlier version (once, a few seconds per 400,000)");
            rebuildMeasurements();
        }
        execute(measurementsTable);
        execute(schema);
        if (earlier)
            hashKeys();
        if (version < 3) {
            packAllDays();
            execute("INSERT OR REPLACE INTO counts SELECT 'measurements', COUNT(*) FROM measurements; "
                    "INSERT OR REPLACE INTO counts SELECT 'workouts', COUNT(*) FROM workouts; "
                    "INSERT OR REPLACE INTO counts SELECT 'nutrition', COUNT(*) FROM nutrition;");
        }
        execute("COMMIT");
        countAll();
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
    for (auto &[sql, prepared] : m_statements)
        sqlite3_finalize(prepared.statement);
    m_statements.clear();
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
    // Kept as the rows go in: counting them walks a whole index, seconds on a start from a cold disk.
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

void UploadStore::rebuildMeasurements()
{
    // The key's unique index cannot be dropped: the rows move to a table without it, keeping their
    // row ids, which the packed days and the answers name. The index is built once, after the rows.
    execute("DROP INDEX IF EXISTS measurements_by_metric; DROP INDEX IF EXISTS measurements_by_time; "
            "ALTER TABLE measurements RENAME TO measurements_before");
    execute(measurementsTable);
    execute("INSERT INTO measurements(rowid, key, metric, start_at, end_at, value, unit, record, metadata_id) "
            "SELECT rowid, key, metric, start_at, end_at, value, unit, record, metadata_id FROM measurements_before; "
            "DROP TABLE measurements_before");
}

void UploadStore::hashKeys()
{
    Statement rows(*this, "SELECT rowid, key FROM measurements");
    Statement hashed(*this, keepKeyHash);
    while (rows.next())
        hashed.bind(1, rows.integer(0)).bind(2, std::int64_t(KeyRows::hashOf(rows.bytes(1)))).run();
}

void UploadStore::loadKeys()
{
    // Read when the first upload after a start needs them, not at the start.
    if (m_keysLoaded)
        return;
    std::vector<std::pair<std::uint64_t, std::int64_t>> rows;
    rows.reserve(std::size_t(m_measurementCount));
    Statement query(*this, "SELECT hash, row FROM measurement_keys");
    while (query.next())
        rows.emplace_back(std::uint64_t(query.integer(0)), query.integer(1));
    m_keys.load(rows);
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

void UploadStore::add(const std::vector<UploadedMeasurement> &measurements,
                      const std::vector<std::pair<QString, Workout>> &workouts,
                      const std::vector<std::pair<QString, HealthKitNutrition>> &nutrition)
{
    // Counted as they go in: a count of every row after each upload piece would cost more than the piece.
    qint64 newMeasurements = 0, newWorkouts = 0, newNutrition = 0;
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
    if (!nutrition.empty())
        m_nutrition.reset();
    loadKeys();
    m_keys.reserve(measurements.size());
    execute("BEGIN IMMEDIATE");
    try {
        Statement insertMeasurement(*this, "INSERT INTO measurements(key, metric, start_at, end_at, value, unit, record, "
                                           "metadata_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        Statement replaceMeasurement(*this, "UPDATE measurements SET metric = ?2, start_at = ?3, end_at = ?4, value = ?5, "
                                            "unit = ?6, record = ?7, metadata_id = ?8 WHERE rowid = ?9");
        Statement stored(*this, "SELECT key, metric, start_at FROM measurements WHERE rowid = ?");
        Statement hashed(*this, keepKeyHash);
        QByteArray record;
        // The days whose packed values change: each new value's, and a replaced one's earlier day.
        std::set<std::pair<QString, std::int64_t>> days;
        for (const UploadedMeasurement &upload : measurements) {
            const Measurement &m = upload.value;
            record.clear();
            json::encodeAppend(record, m);
            const std::int64_t metadata = upload.metadata.isEmpty() ? 0 : metadataID(upload.metadata);
            days.emplace(m.metric, readingDayOf(microsOf(m.startAt)));
            const QByteArray key = upload.key.toUtf8();
            const std::uint64_t hash = KeyRows::hashOf(key);
            const std::int64_t earlier = m_keys.find(hash, [&](std::int64_t row) {
                stored.bind(1, row);
                const bool same = stored.next() && stored.bytes(0) == key;
                if (same)
                    days.emplace(QString::fromUtf8(stored.bytes(1)), readingDayOf(stored.integer(2)));
                stored.reset();
                return same;
            });
            Statement &row = earlier ? replaceMeasurement : insertMeasurement;
            row.bindText(1, key).bind(2, m.metric).bind(3, microsOf(m.startAt)).bind(4, microsOf(m.endAt));
            row.bind(5, m.value).bind(6, m.unit).bind(7, record).bindRowID(8, metadata);
            if (earlier) {
                row.bind(9, earlier).run();
                continue;
            }
            row.run();
            const std::int64_t added = sqlite3_last_insert_rowid(m_db);
            hashed.bind(1, added).bind(2, std::int64_t(hash)).run();
            m_keys.add(hash, added);
            ++newMeasurements;
        }
        packDays(days);
        Statement insertWorkout(*this, "INSERT OR IGNORE INTO workouts(key, id, start_at, record, track) VALUES(?1, ?2, ?3, ?4, ?5)");
        Statement replaceWorkout(*this, "UPDATE workouts SET id = ?2, start_at = ?3, record = ?4, track = ?5 WHERE key = ?1");
        for (const auto &[key, workout] : workouts) {
            Workout listed = workout;
            listed.track.reset();
            const QByteArray listedText = json::encode(listed);
            const QByteArray track = workout.track ? json::encode(*workout.track) : QByteArray();
            newWorkouts += put(insertWorkout, replaceWorkout, [&](Statement &row) {
                row.bind(1, key).bind(2, workout.id).bind(3, microsOf(workout.startAt)).bind(4, listedText).bind(5, track);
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
        for (const auto &[table, added] : {std::pair("measurements", newMeasurements), std::pair("workouts", newWorkouts),
                                           std::pair("nutrition", newNutrition)}) {
            if (added > 0)
                counted.bind(1, QString::fromLatin1(table)).bind(2, std::int64_t(added)).run();
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_keys.drop();
        // Ids of metadata rows the rollback took back must not be used again.
        m_metadataIDs.clear();
        m_metadataTexts.clear();
        m_metadataObjects.clear();
        throw;
    }
    m_keys.keep();
    m_pause.start();
    m_measurementCount += newMeasurements;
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

QByteArray UploadStore::recordText(QByteArrayView record, std::optional<std::int64_t> metadataID) const
{
    if (!metadataID)
        return record.toByteArray();
    const QByteArray &metadata = metadataText(*metadataID);
    QByteArray text;
    text.reserve(record.size() + metadataKey.size() + metadata.size());
    text.append(record.chopped(1)).append(metadataKey).append(metadata).append('}');
    return text;
}

Measurement UploadStore::recordOf(QByteArrayView record, std::optional<std::int64_t> metadataID) const
{
    Measurement m = json::decode<Measurement>(record);
    if (metadataID) {
        auto known = m_metadataObjects.find(*metadataID);
        if (known == m_metadataObjects.end() && m_metadataObjects.size() >= metadataCacheSize)
            m_metadataObjects.clear();
        if (known == m_metadataObjects.end())
            known = m_metadataObjects.emplace(*metadataID, json::decode<JSONObject>(metadataText(*metadataID))).first;
        m.metadata = known->second;
    }
    return m;
}

std::vector<MeasurementText> UploadStore::newest(const std::optional<QString> &metric, const TimeWindow &window,
                                                 std::size_t limit) const
{
    std::vector<MeasurementText> found;
    if (metric) {
        Statement query(*this, "SELECT record, metadata_id, start_at FROM measurements WHERE metric = ?3 "
                               "AND start_at BETWEEN ?1 AND ?2 ORDER BY metric DESC, start_at DESC LIMIT ?4");
        query.bindWindow(1, window).bind(3, *metric).bind(4, std::int64_t(limit));
        while (query.next())
            found.push_back({timeOf(query.integer(2)), recordText(query.bytes(0), query.optionalInteger(1))});
        return found;
    }
    // No index on the time alone, which every upload had to write to: each metric's values along
    // its own index, merged newest first (the same start: the later row first).
    struct Stream
    {
        std::unique_ptr<Statement> query;
        std::pair<std::int64_t, std::int64_t> at; // start and row of its current value
        bool next()
        {
            if (!query->next())
                return false;
            at = {query->integer(0), query->integer(1)};
            return true;
        }
    };
    std::vector<Stream> streams;
    for (const QString &name : metrics()) {
        Stream stream{std::make_unique<Statement>(*this, "SELECT start_at, rowid, record, metadata_id FROM measurements "
                                                         "WHERE metric = ?3 AND start_at BETWEEN ?1 AND ?2 "
                                                         "ORDER BY start_at DESC, rowid DESC"),
                      {}};
        stream.query->bindWindow(1, window).bind(3, name);
        if (stream.next())
            streams.push_back(std::move(stream));
    }
    while (found.size() < limit && !streams.empty()) {
        const auto newest = std::max_element(streams.begin(), streams.end(),
                                             [](const Stream &a, const Stream &b) { return a.at < b.at; });
        const Statement &query = *newest->query;
        found.push_back({timeOf(newest->at.first), recordText(query.bytes(2), query.optionalInteger(3))});
        if (!newest->next())
            streams.erase(newest);
    }
    return found;
}

std::optional<Reading> UploadStore::latestBefore(const QString &metric, Timestamp before) const
{
    Statement query(*this, "SELECT start_at, end_at, value, unit, rowid FROM measurements WHERE metric = ? "
                           "AND start_at < ? ORDER BY metric DESC, start_at DESC LIMIT 1");
    query.bind(1, metric).bind(2, microsOf(before));
    if (!query.next())
        return std::nullopt;
    return Reading{timeOf(query.integer(0)), timeOf(query.integer(1)), query.real(2),
                   QString::fromUtf8(query.bytes(3)), query.integer(4)};
}

void UploadStore::readings(const QString &metric, const TimeWindow &window, const std::function<void(Reading)> &take) const
{
    // Whole days from the packed values; the window's first and last day cut to it value by value.
    Statement query(*this, "SELECT unit, readings FROM reading_days WHERE metric = ?3 AND day BETWEEN ?1 AND ?2 "
                           "ORDER BY metric, day, part");
    query.bind(1, window.from ? readingDayOf(microsOf(*window.from)) : std::numeric_limits<std::int64_t>::min());
    query.bind(2, window.to ? readingDayOf(microsOf(*window.to)) : std::numeric_limits<std::int64_t>::max());
    query.bind(3, metric);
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
    return [this](QByteArrayView metric, std::int64_t day, int part, QByteArrayView unit, const QByteArray &packed) {
        Statement put(*this, "INSERT INTO reading_days(metric, day, part, unit, readings) VALUES(?, ?, ?, ?, ?)");
        put.bindText(1, metric).bind(2, day).bind(3, std::int64_t(part)).bindText(4, unit).bind(5, packed).run();
    };
}

void UploadStore::packRows(Statement &rows, ReadingDayPacker &packer)
{
    while (rows.next())
        packer.add(rows.bytes(0), rows.bytes(1), {rows.integer(2), rows.integer(3), rows.real(4), rows.integer(5)});
    packer.finish();
}

void UploadStore::packDays(const std::set<std::pair<QString, std::int64_t>> &days)
{
    static const QByteArray ofDay =
        QByteArray(readingColumns).append("WHERE metric = ?1 AND start_at BETWEEN ?2 AND ?3").append(readingOrder);
    ReadingDayPacker packer(dayWriter());
    for (const auto &[metric, day] : days) {
        Statement drop(*this, "DELETE FROM reading_days WHERE metric = ? AND day = ?");
        drop.bind(1, metric).bind(2, day).run();
        Statement rows(*this, ofDay.constData());
        rows.bind(1, metric).bind(2, readingDayStart(day)).bind(3, readingDayLast(day));
        packRows(rows, packer);
    }
}

void UploadStore::packAllDays()
{
    execute("DELETE FROM reading_days");
    ReadingDayPacker packer(dayWriter());
    Statement rows(*this, QByteArray(readingColumns).append(readingOrder).constData());
    packRows(rows, packer);
}

void UploadStore::overlappingRecords(const QString &metric, const TimeWindow &window,
                                     const std::function<void(QByteArrayView, std::optional<std::int64_t>)> &take) const
{
    // The index holds the end as well: only the rows that overlap are read whole.
    Statement query(*this, "SELECT record, metadata_id FROM measurements WHERE rowid IN (SELECT rowid FROM measurements "
                           "WHERE metric = ?3 AND start_at <= ?2 AND end_at >= ?1) ORDER BY start_at, rowid");
    query.bindWindow(1, window).bind(3, metric);
    while (query.next())
        take(query.bytes(0), query.optionalInteger(1));
}

std::vector<Measurement> UploadStore::overlapping(const QString &metric, const TimeWindow &window) const
{
    std::vector<Measurement> found;
    overlappingRecords(metric, window, [&](QByteArrayView record, std::optional<std::int64_t> metadataID) {
        found.push_back(recordOf(record, metadataID));
    });
    return found;
}

std::vector<TextedMeasurement> UploadStore::overlappingTexts(const QString &metric, const TimeWindow &window) const
{
    std::vector<TextedMeasurement> found;
    overlappingRecords(metric, window, [&](QByteArrayView record, std::optional<std::int64_t> metadataID) {
        // The record leaves its metadata apart: read without it, answered with it.
        found.push_back({json::decode<Measurement>(record), recordText(record, metadataID)});
    });
    return found;
}

std::vector<QString> UploadStore::metrics() const
{
    // Metric by metric along the index: a step per metric, not a scan of every value.
    std::vector<QString> found;
    for (;;) {
        Statement nextMetric(*this, "SELECT MIN(metric) FROM measurements WHERE metric > ?");
        nextMetric.bind(1, found.empty() ? QString() : found.back());
        if (!nextMetric.next() || nextMetric.isNull(0))
            return found;
        found.push_back(QString::fromUtf8(nextMetric.bytes(0)));
    }
}

std::map<QString, Measurement> UploadStore::latestPerMetric() const
{
    std::map<QString, Measurement> latest;
    for (const QString &metric : metrics()) {
        Statement newestOfMetric(*this, "SELECT record, metadata_id FROM measurements WHERE metric = ? "
                                        "ORDER BY metric DESC, start_at DESC LIMIT 1");
        newestOfMetric.bind(1, metric);
        if (newestOfMetric.next())
            latest.emplace(metric, recordOf(newestOfMetric.bytes(0), newestOfMetric.optionalInteger(1)));
    }
    return latest;
}

Measurement UploadStore::measurement(std::int64_t row) const
{
    Statement query(*this, "SELECT record, metadata_id FROM measurements WHERE rowid = ?");
    query.bind(1, row);
    if (!query.next())
        fail(QStringLiteral("Ein gespeicherter Wert fehlt."));
    return recordOf(query.bytes(0), query.optionalInteger(1));
}

QByteArray UploadStore::measurementText(std::int64_t row) const
{
    Statement query(*this, "SELECT record, metadata_id FROM measurements WHERE rowid = ?");
    query.bind(1, row);
    if (!query.next())
        fail(QStringLiteral("Ein gespeicherter Wert fehlt."));
    return recordText(query.bytes(0), query.optionalInteger(1));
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
        workout.track = query.record<std::vector<WorkoutTrackPoint>>(1);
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
