#include "demo-server/UploadStore.h"

#include "model/codec/Codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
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
// record in the JSON form the server answers with.
constexpr const char *schema = R"sql(
CREATE TABLE IF NOT EXISTS measurements(
  key TEXT NOT NULL UNIQUE, metric TEXT NOT NULL, start_at INTEGER NOT NULL, end_at INTEGER NOT NULL,
  value REAL NOT NULL, unit TEXT NOT NULL, record BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS measurements_by_metric ON measurements(metric, start_at, end_at, value, unit);
CREATE INDEX IF NOT EXISTS measurements_by_time ON measurements(start_at);
CREATE TABLE IF NOT EXISTS workouts(
  key TEXT NOT NULL UNIQUE, id TEXT NOT NULL, start_at INTEGER NOT NULL, record BLOB NOT NULL, track BLOB);
CREATE INDEX IF NOT EXISTS workouts_by_id ON workouts(id);
CREATE TABLE IF NOT EXISTS nutrition(key TEXT NOT NULL UNIQUE, record BLOB NOT NULL);
PRAGMA user_version = 1;
)sql";

} // namespace

// A prepared statement that finalizes itself; binds and reads the few column types the store has.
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
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        failWith(QStringLiteral("kann nicht geöffnet werden"));
    try {
        // Not a database (or a damaged one): this fails before anything is written.
        if (userVersion() > 1)
            fail(QStringLiteral("Die Upload-Datenbank %1 stammt aus einer neueren Version.").arg(path));
        execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        execute(schema);
        countAll();
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

UploadStore::~UploadStore()
{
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
    return single(QByteArray("SELECT COUNT(*) FROM ").append(table).constData());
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

void UploadStore::countAll()
{
    m_measurementCount = count("measurements");
    m_workoutCount = count("workouts");
    m_nutritionCount = count("nutrition");
}

void UploadStore::add(const std::vector<std::pair<QString, Measurement>> &measurements,
                      const std::vector<std::pair<QString, Workout>> &workouts,
                      const std::vector<std::pair<QString, HealthKitNutrition>> &nutrition)
{
    // Counted as they go in: a count of every row after each upload piece would cost more than the piece.
    qint64 newMeasurements = 0, newWorkouts = 0, newNutrition = 0;
    const auto isNew = [this](Statement &known, const QString &key) {
        known.bind(1, key);
        const bool found = known.next();
        known.reset();
        return !found;
    };
    execute("BEGIN IMMEDIATE");
    try {
        Statement knownMeasurement(*this, "SELECT 1 FROM measurements WHERE key = ?");
        Statement putMeasurement(*this, "INSERT OR REPLACE INTO measurements(key, metric, start_at, end_at, value, unit, "
                                        "record) VALUES(?, ?, ?, ?, ?, ?, ?)");
        for (const auto &[key, m] : measurements) {
            newMeasurements += isNew(knownMeasurement, key);
            putMeasurement.bind(1, key).bind(2, m.metric).bind(3, microsOf(m.startAt)).bind(4, microsOf(m.endAt));
            putMeasurement.bind(5, m.value).bind(6, m.unit).bind(7, json::encode(m)).run();
        }
        Statement knownWorkout(*this, "SELECT 1 FROM workouts WHERE key = ?");
        Statement putWorkout(*this, "INSERT OR REPLACE INTO workouts(key, id, start_at, record, track) VALUES(?, ?, ?, ?, ?)");
        for (const auto &[key, workout] : workouts) {
            newWorkouts += isNew(knownWorkout, key);
            Workout listed = workout;
            listed.track.reset();
            putWorkout.bind(1, key).bind(2, workout.id).bind(3, microsOf(workout.startAt)).bind(4, json::encode(listed));
            putWorkout.bind(5, workout.track ? json::encode(*workout.track) : QByteArray()).run();
        }
        Statement knownNutrition(*this, "SELECT 1 FROM nutrition WHERE key = ?");
        Statement putNutrition(*this, "INSERT OR REPLACE INTO nutrition(key, record) VALUES(?, ?)");
        for (const auto &[key, entry] : nutrition) {
            newNutrition += isNew(knownNutrition, key);
            putNutrition.bind(1, key).bind(2, json::encode(entry)).run();
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_measurementCount += newMeasurements;
    m_workoutCount += newWorkouts;
    m_nutritionCount += newNutrition;
}

std::vector<Measurement> UploadStore::newest(const std::optional<QString> &metric, const TimeWindow &window,
                                             std::size_t limit) const
{
    Statement query(*this, metric ? "SELECT record FROM measurements WHERE metric = ?3 AND start_at BETWEEN ?1 AND ?2 "
                                    "ORDER BY metric DESC, start_at DESC LIMIT ?4"
                                  : "SELECT record FROM measurements WHERE start_at BETWEEN ?1 AND ?2 "
                                    "ORDER BY start_at DESC LIMIT ?4");
    query.bindWindow(1, window).bind(4, std::int64_t(limit));
    if (metric)
        query.bind(3, *metric);
    std::vector<Measurement> found;
    while (query.next())
        found.push_back(query.record<Measurement>(0));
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
    Statement query(*this, "SELECT start_at, end_at, value, unit, rowid FROM measurements "
                           "WHERE metric = ?3 AND start_at BETWEEN ?1 AND ?2 ORDER BY metric, start_at");
    query.bindWindow(1, window).bind(3, metric);
    QByteArray unitBytes;
    QString unit;
    while (query.next()) {
        // Every value of a metric has the same unit, so the text is built once.
        if (const QByteArrayView bytes = query.bytes(3); bytes != unitBytes) {
            unitBytes = bytes.toByteArray();
            unit = QString::fromUtf8(unitBytes);
        }
        take(Reading{timeOf(query.integer(0)), timeOf(query.integer(1)), query.real(2), unit, query.integer(4)});
    }
}

std::vector<Measurement> UploadStore::overlapping(const QString &metric, const TimeWindow &window) const
{
    // The index holds the end as well: only the rows that overlap are read whole.
    Statement query(*this, "SELECT record FROM measurements WHERE rowid IN (SELECT rowid FROM measurements "
                           "WHERE metric = ?3 AND start_at <= ?2 AND end_at >= ?1) ORDER BY start_at, rowid");
    query.bindWindow(1, window).bind(3, metric);
    std::vector<Measurement> found;
    while (query.next())
        found.push_back(query.record<Measurement>(0));
    return found;
}

std::map<QString, Measurement> UploadStore::latestPerMetric() const
{
    // Metric by metric along the index: a step per metric, not a scan of every value.
    std::map<QString, Measurement> latest;
    QString metric;
    for (;;) {
        Statement nextMetric(*this, "SELECT MIN(metric) FROM measurements WHERE metric > ?");
        nextMetric.bind(1, metric);
        if (!nextMetric.next() || nextMetric.isNull(0))
            break;
        metric = QString::fromUtf8(nextMetric.bytes(0));
        std::vector<Measurement> newestOfMetric = newest(metric, TimeWindow{}, 1);
        if (!newestOfMetric.empty())
            latest.emplace(metric, std::move(newestOfMetric.front()));
    }
    return latest;
}

Measurement UploadStore::measurement(std::int64_t row) const
{
    Statement query(*this, "SELECT record FROM measurements WHERE rowid = ?");
    query.bind(1, row);
    if (!query.next())
        fail(QStringLiteral("Ein gespeicherter Wert fehlt."));
    return query.record<Measurement>(0);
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

std::vector<HealthKitNutrition> UploadStore::nutrition() const
{
    Statement query(*this, "SELECT record FROM nutrition ORDER BY key");
    std::vector<HealthKitNutrition> found;
    while (query.next())
        found.push_back(query.record<HealthKitNutrition>(0));
    return found;
}

} // namespace brevaro::demo
