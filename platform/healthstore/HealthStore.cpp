#include "platform/healthstore/HealthStore.h"

#include "platform/healthstore/HealthMetadataText.h"
#include "platform/healthstore/StatementCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace brevaro {

namespace {

std::atomic<quint64> storeCounter{0};
std::atomic<quint64> threadCounter{0};

// A worker thread's connections go with the thread: pool threads come and go, and a later
// thread must never be handed a dead one's connection.
struct ThreadConnections
{
    QStringList names;
    // This thread's compiled statements, by connection name.
    std::map<QString, std::shared_ptr<StatementCache>> statements;
    ~ThreadConnections()
    {
        // Statements go before their connection, which refuses to close while any is left.
        for (const auto &[name, cache] : statements)
            cache->clear();
        // Pool threads that end after the application (at exit) find Qt's registry gone.
        if (!QCoreApplication::instance())
            return;
        for (const auto &name : std::as_const(names))
            QSqlDatabase::removeDatabase(name);
    }
};
thread_local const quint64 threadSerial = ++threadCounter;
thread_local ThreadConnections threadConnections;


qint64 micros(HealthTime time)
{
    return time.time_since_epoch().count();
}

// The value of each hexadecimal digit, 16 for any other byte: a table, because branching on
// random digits mispredicts about every other one.
constexpr std::array<uchar, 256> hexDigitValues = [] {
    std::array<uchar, 256> values{};
    values.fill(16);
    for (int c = '0'; c <= '9'; ++c)
        values[size_t(c)] = uchar(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        values[size_t(c)] = values[size_t(c - 'A' + 'a')] = uchar(c - 'A' + 10);
    return values;
}();

// The canonical 8-4-4-4-12 text as the store keeps it, parsed straight from the column's bytes:
// a window reads tens of thousands of them, and QUuid's general parser took a tenth of its time.
// Anything else goes to that parser.
QUuid uuidFromText(QLatin1StringView text)
{
    const char *at = text.data();
    if (text.size() != 36 || at[8] != '-' || at[13] != '-' || at[18] != '-' || at[23] != '-')
        return QUuid::fromString(text);
    static constexpr int digitAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    const auto *chars = reinterpret_cast<const uchar *>(at);
    uchar bytes[16];
    uint invalid = 0;
    for (int byte = 0; byte < 16; ++byte) {
        const uint high = hexDigitValues[chars[digitAt[byte]]];
        const uint low = hexDigitValues[chars[digitAt[byte] + 1]];
        invalid |= (high | low) & 16;
        bytes[byte] = uchar(high << 4 | (low & 15));
    }
    if (invalid)
        return QUuid::fromString(text);
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

HealthTime fromMicros(qint64 value)
{
    return HealthTime(std::chrono::microseconds(value));
}

HealthStoreError sqlFailure(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    return HealthStoreError::fromSqlite(numeric ? code : 1, error.text());
}

// The connection's own SQLite handle (the Qt driver uses the system's SQLite library).
sqlite3 *databaseHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3 *const *>(handle.data()))
        throw HealthStoreError::unavailable(QStringLiteral("keine SQLite-Verbindung"));
    return *static_cast<sqlite3 *const *>(handle.data());
}

// One step of a statement: true for a row, false when done.
bool step(sqlite3_stmt *statement)
{
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    throw sqliteFailure(sqlite3_db_handle(statement), code);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void bind(sqlite3_stmt *statement, const QVariantList &values)
{
    int index = 1;
    for (const auto &value : values) {
        if (value.typeId() == QMetaType::QString) {
            bindText(statement, index++, value.toString());
        } else {
            sqlite3_bind_int64(statement, index++, value.toLongLong());
        }
    }
}

qint64 singleNumber(StatementCache &statements, const QByteArray &sql, const QVariantList &values = {})
{
    const auto query = statements.statement(sql);
    bind(query.get(), values);
    return step(query.get()) ? sqlite3_column_int64(query.get(), 0) : 0;
}

// A write transaction that takes the write lock when it begins. A deferred one that reads first
// cannot wait for another process's writer: once that writer commits, SQLite fails the upgrade at
// once ("database is locked") instead of calling the busy handler. Rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(sqlite3 *db) : m_db(db) { run("BEGIN IMMEDIATE"); }
    ~WriteTransaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit()
    {
        run("COMMIT");
        m_done = true;
    }

private:
    void run(const char *sql)
    {
        if (const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
            throw sqliteFailure(m_db, code);
    }

    sqlite3 *m_db;
    bool m_done = false;
};

// Removes one object with its routes and members, each logged for the change notices. Runs inside
// the caller's transaction; true when the object itself was stored.
bool removeObject(StatementCache &cache, const QString &id)
{
    const bool stored = singleNumber(cache, QByteArrayLiteral("SELECT COUNT(*) FROM samples WHERE uuid = ?"), {id}) > 0;
    for (const auto &sql : {QByteArrayLiteral("INSERT INTO deleted_objects (uuid, type) SELECT uuid, type FROM samples"
                                              " WHERE uuid = ?1 OR parent = ?1"),
                            QByteArrayLiteral("DELETE FROM route_points WHERE route = ?1"
                                              " OR route IN (SELECT uuid FROM samples WHERE parent = ?1)"),
                            QByteArrayLiteral("DELETE FROM samples WHERE uuid = ?1 OR parent = ?1")}) {
        const auto statement = cache.statement(sql);
        bindText(statement.get(), 1, id);
        step(statement.get());
    }
    return stored;
}

void exec(QSqlQuery &query)
{
    if (!query.exec())
        throw sqlFailure(query.lastError());
}

void exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        throw sqlFailure(query.lastError());
}

QByteArray deviceToJson(const HealthDevice &device)
{
    QJsonObject object;
    auto put = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            object.insert(QLatin1String(key), value);
    };
    put("name", device.name);
    put("manufacturer", device.manufacturer);
    put("model", device.model);
    put("hardware", device.hardwareVersion);
    put("firmware", device.firmwareVersion);
    put("software", device.softwareVersion);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HealthDevice deviceFromJson(const QByteArray &json)
{
    const auto object = QJsonDocument::fromJson(json).object();
    return {object.value(QLatin1String("name")).toString(),
            object.value(QLatin1String("manufacturer")).toString(),
            object.value(QLatin1String("model")).toString(),
            object.value(QLatin1String("hardware")).toString(),
            object.value(QLatin1String("firmware")).toString(),
            object.value(QLatin1String("software")).toString()};
}

QByteArray workoutToJson(const HealthWorkoutData &workout)
{
    QJsonObject object{{QStringLiteral("activity"), static_cast<double>(workout.activityType)},
                       {QStringLiteral("duration"), workout.durationSeconds}};
    if (workout.totalEnergyKcal)
        object.insert(QStringLiteral("energy"), *workout.totalEnergyKcal);
    if (workout.totalDistanceMeters)
        object.insert(QStringLiteral("distance"), *workout.totalDistanceMeters);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HealthWorkoutData workoutFromJson(const QByteArray &json)
{
    const auto object = QJsonDocument::fromJson(json).object();
    HealthWorkoutData workout;
    workout.activityType = static_cast<unsigned>(object.value(QStringLiteral("activity")).toInt(3000));
    workout.durationSeconds = object.value(QStringLiteral("duration")).toDouble();
    if (object.contains(QStringLiteral("energy")))
        workout.totalEnergyKcal = object.value(QStringLiteral("energy")).toDouble();
    if (object.contains(QStringLiteral("distance")))
        workout.totalDistanceMeters = object.value(QStringLiteral("distance")).toDouble();
    return workout;
}

// A metadata key goes into a JSON path; keys with quotes or backslashes could change that path.
bool isPlainMetadataKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(u'"') && !key.contains(u'\\');
}

const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS sources (id INTEGER PRIMARY KEY, name TEXT NOT NULL, bundle_id TEXT NOT NULL,"
    " version TEXT NOT NULL, product_type TEXT NOT NULL, UNIQUE (name, bundle_id, version, product_type))",
    "CREATE TABLE IF NOT EXISTS samples (anchor INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL UNIQUE,"
    " type TEXT NOT NULL, start_us INTEGER NOT NULL, end_us INTEGER NOT NULL, value REAL NOT NULL DEFAULT 0,"
    " category INTEGER NOT NULL DEFAULT 0, metadata_key INTEGER, sync_id TEXT, source_key INTEGER NOT NULL,"
    " device_key INTEGER, workout BLOB, parent TEXT)",
    // Metadata and devices repeat across thousands of samples: each distinct JSON text is kept once.
    "CREATE TABLE IF NOT EXISTS interned (id INTEGER PRIMARY KEY, json BLOB NOT NULL UNIQUE)",
    // Window reads find every column in this index, in window order: neighbouring entries share
    // pages, where the table interleaves all types by insertion.
    "CREATE INDEX IF NOT EXISTS samples_window ON samples (type, start_us, anchor, end_us, value, category,"
    " metadata_key, source_key, device_key, uuid, parent, workout)",
    "CREATE INDEX IF NOT EXISTS samples_type_start ON samples (type, start_us)",
    "CREATE INDEX IF NOT EXISTS samples_sync_id ON samples (sync_id)",
    "CREATE INDEX IF NOT EXISTS samples_source ON samples (source_key)",
    "CREATE INDEX IF NOT EXISTS samples_parent ON samples (parent)",
    "CREATE TABLE IF NOT EXISTS route_points (route TEXT NOT NULL, seq INTEGER NOT NULL, t_us INTEGER NOT NULL,"
    " latitude REAL NOT NULL, longitude REAL NOT NULL, altitude REAL NOT NULL, horizontal_accuracy REAL NOT NULL,"
    " vertical_accuracy REAL NOT NULL, course REAL NOT NULL, speed REAL NOT NULL, PRIMARY KEY (route, seq))",
    "CREATE TABLE IF NOT EXISTS deleted_objects (seq INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL,"
    " type TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS authorization (type TEXT PRIMARY KEY, share INTEGER NOT NULL DEFAULT 0,"
    " read INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS background_delivery (type TEXT PRIMARY KEY)",
};

const auto sampleColumns = QStringLiteral(
    "s.anchor, s.uuid, s.start_us, s.end_us, s.value, s.category, s.metadata_key, s.source_key, s.device_key,"
    " s.workout, s.parent");

// Turns rows into samples, sharing equal metadata, sources and devices between them; each is
// read from its own table once per query.
class SampleReader
{
public:
    explicit SampleReader(StatementCache &statements) : m_statements(statements) {}

    // Fills `sample` from the statement's current row; a sample reused row after row keeps its
    // type and only takes new shared parts when they differ.
    void fill(sqlite3_stmt *row, HealthSample &sample)
    {
        auto isNull = [row](int column) { return sqlite3_column_type(row, column) == SQLITE_NULL; };
        auto text = [row](int column) {
            // Identifiers are ASCII.
            return QString::fromLatin1(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                                       sqlite3_column_bytes(row, column));
        };
        sample.anchor = sqlite3_column_int64(row, 0);
        const QLatin1StringView uuid(reinterpret_cast<const char *>(sqlite3_column_text(row, 1)),
                                     sqlite3_column_bytes(row, 1));
        sample.uuidText = uuid;
        // Parsed from the column's bytes, not from the UTF-16 copy.
        sample.uuid = uuidFromText(uuid);
        sample.startDate = fromMicros(sqlite3_column_int64(row, 2));
        sample.endDate = fromMicros(sqlite3_column_int64(row, 3));
        sample.quantity = sqlite3_column_double(row, 4);
        sample.categoryValue = sqlite3_column_int(row, 5);
        // Neighbouring rows mostly share metadata, source and device: compare keys first.
        if (isNull(6)) {
            sample.metadata.reset();
        } else if (const qint64 key = sqlite3_column_int64(row, 6); !sample.metadata || key != m_lastMetadataKey) {
            auto &metadata = m_metadata[key];
            if (!metadata)
                metadata = std::make_shared<const HealthMetadata>(metadataFromJson(interned(key)));
            sample.metadata = metadata;
            m_lastMetadataKey = key;
        }
        if (const qint64 key = sqlite3_column_int64(row, 7); !sample.source || key != m_lastSourceKey) {
            auto &source = m_sources[key];
            if (!source)
                source = loadSource(key);
            sample.source = source;
            m_lastSourceKey = key;
        }
        if (isNull(8)) {
            sample.device.reset();
        } else if (const qint64 key = sqlite3_column_int64(row, 8); !sample.device || key != m_lastDeviceKey) {
            auto &device = m_devices[key];
            if (!device)
                device = std::make_shared<const HealthDevice>(deviceFromJson(interned(key)));
            sample.device = device;
            m_lastDeviceKey = key;
        }
        if (isNull(9))
            sample.workout.reset();
        else
            sample.workout = workoutFromJson(QByteArray(static_cast<const char *>(sqlite3_column_blob(row, 9)),
                                                        sqlite3_column_bytes(row, 9)));
        sample.parent = isNull(10) ? QUuid() : QUuid::fromString(text(10));
    }

private:
    QByteArray interned(qint64 key)
    {
        const auto query = m_statements.statement(QByteArrayLiteral("SELECT json FROM interned WHERE id = ?"));
        sqlite3_bind_int64(query.get(), 1, key);
        if (!step(query.get()))
            return {};
        return {static_cast<const char *>(sqlite3_column_blob(query.get(), 0)), sqlite3_column_bytes(query.get(), 0)};
    }

    std::shared_ptr<const HealthSource> loadSource(qint64 key)
    {
        const auto query =
            m_statements.statement(QByteArrayLiteral("SELECT name, bundle_id, version, product_type FROM sources WHERE id = ?"));
        sqlite3_bind_int64(query.get(), 1, key);
        HealthSource source;
        if (step(query.get()))
            source = {columnText(query.get(), 0), columnText(query.get(), 1), columnText(query.get(), 2), columnText(query.get(), 3)};
        return std::make_shared<const HealthSource>(std::move(source));
    }

    StatementCache &m_statements;
    qint64 m_lastMetadataKey = -1;
    qint64 m_lastSourceKey = -1;
    qint64 m_lastDeviceKey = -1;
    QHash<qint64, std::shared_ptr<const HealthMetadata>> m_metadata;
    QHash<qint64, std::shared_ptr<const HealthSource>> m_sources;
    QHash<qint64, std::shared_ptr<const HealthDevice>> m_devices;
};

// Writes samples inside one transaction with statements prepared once. Interned texts and
// sources it adds become known to the store only after the commit.
class SampleInserter
{
public:
    SampleInserter(StatementCache &statements, const QHash<QByteArray, qint64> &committed, const HealthSource &appSource)
        : m_statements(statements)
        , m_committed(committed)
        , m_appSource(appSource)
        , m_insert(statements.statement(QByteArrayLiteral(
              "INSERT INTO samples (uuid, type, start_us, end_us, value, category, metadata_key, sync_id, source_key,"
              " device_key, workout, parent) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
    {
    }

    // Keys this transaction added; the store takes them over after the commit.
    const QHash<QByteArray, qint64> &added() const { return m_added; }

    void insert(const HealthSample &sample)
    {
        if (sample.endDate < sample.startDate)
            throw HealthStoreError::invalid(QStringLiteral("Das Ende liegt vor dem Beginn."));
        const qint64 source = sourceKey(sample.source ? *sample.source : m_appSource);
        static const QString syncKey = QString::fromLatin1(HealthMetadataKey::syncIdentifier);
        const auto syncID = sample.metadataString(syncKey);
        if (syncID && !replacesSynced(*syncID, source, sample))
            return;
        sqlite3_stmt *row = m_insert.get();
        bindText(row, 1, healthUuidText(sample.uuid.isNull() ? QUuid::createUuid() : sample.uuid));
        bindText(row, 2, sample.type.identifier);
        sqlite3_bind_int64(row, 3, micros(sample.startDate));
        sqlite3_bind_int64(row, 4, micros(sample.endDate));
        sqlite3_bind_double(row, 5, sample.quantity);
        sqlite3_bind_int64(row, 6, sample.categoryValue);
        if (sample.metadata && !sample.metadata->empty())
            sqlite3_bind_int64(row, 7, metadataKey(sample.metadata));
        if (syncID)
            bindText(row, 8, *syncID);
        sqlite3_bind_int64(row, 9, source);
        if (sample.device)
            sqlite3_bind_int64(row, 10, deviceKey(sample.device));
        if (sample.workout) {
            const QByteArray workout = workoutToJson(*sample.workout);
            sqlite3_bind_blob(row, 11, workout.constData(), int(workout.size()), SQLITE_TRANSIENT);
        }
        if (!sample.parent.isNull())
            bindText(row, 12, healthUuidText(sample.parent));
        step(row);
        m_insert.reuse();
    }

private:
    // A source keeps one object of a type per sync identifier, as on the original platform: a
    // save whose version is not lower replaces the stored object (with its members and route), a
    // lower one is dropped. False when this sample is dropped. (A blood-pressure correlation and
    // its members may carry one identifier: they differ in type.)
    bool replacesSynced(const QString &syncID, qint64 source, const HealthSample &sample)
    {
        static const QString versionKey = QString::fromLatin1(HealthMetadataKey::syncVersion);
        static const QString versionPath = QStringLiteral("$.\"%1\"").arg(versionKey);
        const double version = sample.metadataNumber(versionKey).value_or(0);
        std::vector<QString> stored;
        {
            const auto found = m_statements.statement(QByteArrayLiteral(
                "SELECT s.uuid, COALESCE(json_extract(i.json, ?), 0) FROM samples s LEFT JOIN interned i"
                " ON i.id = s.metadata_key WHERE s.sync_id = ? AND s.source_key = ? AND s.type = ?"));
            bindText(found.get(), 1, versionPath);
            bindText(found.get(), 2, syncID);
            sqlite3_bind_int64(found.get(), 3, source);
            bindText(found.get(), 4, sample.type.identifier);
            while (step(found.get())) {
                if (sqlite3_column_double(found.get(), 1) > version)
                    return false;
                stored.push_back(columnText(found.get(), 0));
            }
        }
        for (const auto &id : stored)
            removeObject(m_statements, id);
        return true;
    }

    // Samples that share one metadata map or one device have it written out once.
    template <class T>
    struct LastShared
    {
        std::shared_ptr<const T> value;
        qint64 key = 0;
    };

    template <class T, class ToJson>
    qint64 sharedKey(const std::shared_ptr<const T> &value, LastShared<T> &last, ToJson toJson)
    {
        if (value.get() != last.value.get()) {
            last.key = internedKey(toJson(*value));
            last.value = value;
        }
        return last.key;
    }

    qint64 metadataKey(const std::shared_ptr<const HealthMetadata> &metadata)
    {
        return sharedKey(metadata, m_lastMetadata, [](const HealthMetadata &m) { return metadataToJson(m); });
    }

    qint64 deviceKey(const std::shared_ptr<const HealthDevice> &device)
    {
        return sharedKey(device, m_lastDevice, [](const HealthDevice &d) { return deviceToJson(d); });
    }

    qint64 internedKey(const QByteArray &json)
    {
        if (const auto found = m_committed.constFind(json); found != m_committed.cend())
            return *found;
        if (const auto found = m_added.constFind(json); found != m_added.cend())
            return *found;
        {
            const auto insert = m_statements.statement(QByteArrayLiteral("INSERT OR IGNORE INTO interned (json) VALUES (?)"));
            sqlite3_bind_blob(insert.get(), 1, json.constData(), int(json.size()), SQLITE_STATIC);
            step(insert.get());
        }
        const auto select = m_statements.statement(QByteArrayLiteral("SELECT id FROM interned WHERE json = ?"));
        sqlite3_bind_blob(select.get(), 1, json.constData(), int(json.size()), SQLITE_STATIC);
        if (!step(select.get()))
            throw HealthStoreError::invalid(QStringLiteral("Metadaten"));
        const qint64 key = sqlite3_column_int64(select.get(), 0);
        m_added.insert(json, key);
        return key;
    }

    qint64 sourceKey(const HealthSource &source)
    {
        for (const auto &[known, key] : m_sources)
            if (known == source)
                return key;
        const QString values[] = {source.name, source.bundleIdentifier, source.version, source.productType};
        const auto bindAll = [&values](sqlite3_stmt *statement) {
            for (int i = 0; i < 4; ++i)
                bindText(statement, i + 1, values[i].isNull() ? QStringLiteral("") : values[i]);
        };
        {
            const auto insert = m_statements.statement(
                QByteArrayLiteral("INSERT OR IGNORE INTO sources (name, bundle_id, version, product_type) VALUES (?, ?, ?, ?)"));
            bindAll(insert.get());
            step(insert.get());
        }
        const auto select = m_statements.statement(
            QByteArrayLiteral("SELECT id FROM sources WHERE name = ? AND bundle_id = ? AND version = ? AND product_type = ?"));
        bindAll(select.get());
        if (!step(select.get()))
            throw HealthStoreError::invalid(QStringLiteral("Quelle"));
        m_sources.emplace_back(source, sqlite3_column_int64(select.get(), 0));
        return m_sources.back().second;
    }

    StatementCache &m_statements;
    const QHash<QByteArray, qint64> &m_committed;
    HealthSource m_appSource;
    StatementCache::Lease m_insert;
    QHash<QByteArray, qint64> m_added;
    std::vector<std::pair<HealthSource, qint64>> m_sources;
    LastShared<HealthMetadata> m_lastMetadata;
    LastShared<HealthDevice> m_lastDevice;
};

QString standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/brevaro/health-store.sqlite");
}

// Takes the rights of group and others away; the owner keeps what it had.
void closeToOthers(const QByteArray &path)
{
    struct stat status;
    if (::stat(path.constData(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)))
        ::chmod(path.constData(), status.st_mode & S_IRWXU);
}

// The store holds the user's health data: it and its folder are this user's only. Missing folders
// are made closed; the standard folder is ours and is closed even when an older build made it
// open. The store file is made (or closed) before SQLite opens it, because SQLite gives the -wal
// and -shm files the mode of the store file; those of an older build are closed as well.
void prepareOwnerOnly(const QString &path, bool ownFolder)
{
    QStringList missing;
    for (QFileInfo folder(QFileInfo(path).absolutePath()); !folder.exists() && !folder.isRoot();
         folder = QFileInfo(folder.absolutePath()))
        missing.prepend(folder.absoluteFilePath());
    for (const QString &folder : std::as_const(missing))
        ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    if (ownFolder)
        closeToOthers(QFile::encodeName(QFileInfo(path).absolutePath()));
    const QByteArray file = QFile::encodeName(path);
    if (const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR); fd >= 0)
        ::close(fd);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        closeToOthers(file + suffix);
}

} // namespace

QString HealthStore::defaultPath()
{
    const auto fromEnvironment = qEnvironmentVariable("BREVARO_HEALTH_STORE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return standardPath();
}

HealthStore::HealthStore(HealthStoreOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_types(m_options.missingTypes)
    , m_path(m_options.path.isEmpty() ? defaultPath() : m_options.path)
    , m_connectionPrefix(QStringLiteral("brevaro-health-%1-").arg(++storeCounter))
{
    m_pool.setMaxThreadCount(2);
    // Idle worker threads keep their connection; let them live for the store's life.
    m_pool.setExpiryTimeout(-1);
    m_changePoll.setInterval(m_options.changePollInterval);
    connect(&m_changePoll, &QTimer::timeout, this, &HealthStore::checkForChanges);
}

HealthStore::~HealthStore()
{
    m_changePoll.stop();
    // Nobody waits for ever on an answer held for a test, nor on a page that is never answered now:
    // an open request ends as a dismissed one.
    releaseRequestStatusAnswers();
    std::vector<std::pair<HealthAuthorizationRequest, Completion>> unanswered;
    {
        QMutexLocker lock(&m_mutex);
        unanswered = std::exchange(m_pendingRequests, {});
    }
    for (auto &request : unanswered)
        runInPool([completion = std::move(request.second)] { completion(false, std::nullopt); });
    m_pool.waitForDone();
    QMutexLocker lock(&m_mutex);
    for (const auto &cache : m_statementCaches)
        cache->clear();
    for (const auto &name : std::as_const(m_connectionNames))
        QSqlDatabase::removeDatabase(name);
}

void HealthStore::ensureOpen() const
{
    // Opening is no change a caller can see: const callers may do it.
    std::call_once(m_opened, [this] { const_cast<HealthStore *>(this)->openOnce(); });
}

void HealthStore::openOnce()
{
    try {
        open();
        m_available = true;
    } catch (const HealthStoreError &error) {
        m_unavailableReason = error.message();
        return;
    }
    // Writes of other processes count from the open on. The timer belongs to the store's thread.
    QMetaObject::invokeMethod(this, [this] { m_changePoll.start(); });
}

QSqlDatabase HealthStore::connection() const
{
    ensureOpen();
    return threadConnection();
}

QSqlDatabase HealthStore::threadConnection() const
{
    const auto name = m_connectionPrefix + QString::number(threadSerial);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_options.busyTimeout.count()));
    {
        QMutexLocker lock(&m_mutex);
        m_connectionNames << name;
    }
    const auto *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        threadConnections.names << name;
    if (!db.open())
        throw HealthStoreError::unavailable(db.lastError().text());
    // Larger pages for a new store: window reads fetch a quarter as many pages, each a read call.
    // An existing store keeps the size it was made with.
    exec(db, QStringLiteral("PRAGMA page_size=16384"));
    exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    // Pages are read into SQLite's own bounded cache, not mapped: mapped pages count in the app's
    // resident memory, which would then grow with the history. Window reads walk the covering
    // index, whose pages hold neighbouring rows.
    exec(db, QStringLiteral("PRAGMA mmap_size=0"));
    if (m_options.cacheKilobytes > 0)
        exec(db, QStringLiteral("PRAGMA cache_size=-%1").arg(m_options.cacheKilobytes));
    return db;
}

void HealthStore::open()
{
    prepareOwnerOnly(m_path, m_path == standardPath());
    auto db = threadConnection();
    // A file in the current format is only read: another program's write lock neither holds the
    // open up nor, past the busy timeout, leaves the store unavailable.
    if (fileFormat(db) < storeFormat) {
        WriteTransaction transaction(databaseHandle(db));
        for (const auto *statement : schema)
            exec(db, QString::fromLatin1(statement));
        migrate(db);
        transaction.commit();
    }
    loadAuthorization();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT (SELECT COALESCE(MAX(anchor), 0) FROM samples),"
                                 " (SELECT COALESCE(MAX(seq), 0) FROM deleted_objects)"));
    exec(query);
    if (query.next()) {
        m_seenAnchor = query.value(0).toLongLong();
        m_seenDeletion = query.value(1).toLongLong();
    }
}

int HealthStore::fileFormat(QSqlDatabase &db)
{
    QSqlQuery version(db);
    version.prepare(QStringLiteral("PRAGMA user_version"));
    exec(version);
    return version.next() ? version.value(0).toInt() : 0;
}

void HealthStore::migrate(QSqlDatabase &db)
{
    // Read again inside the open write transaction, so two processes opening an old file at once
    // migrate it once.
    const int from = fileFormat(db);
    if (from >= storeFormat)
        return;
    if (from < 1) {
        // Version 1: percent values are fractions (0.96 for 96 %), as the platform keeps them.
        // Older files hold what the seeding tool wrote as 96; a fraction is never above 1, so
        // values the app had already saved as fractions stay as they are.
        // Every type of the file, also those this store pretends not to know.
        const HealthTypes all;
        QStringList percentTypes;
        for (const auto &identifier : all.allIdentifiers())
            if (const auto type = all.quantityType(identifier); type && type->canonicalUnit == HealthUnit::percent())
                percentTypes << QStringLiteral("'%1'").arg(identifier);
        if (!percentTypes.isEmpty())
            exec(db, QStringLiteral("UPDATE samples SET value = value / 100 WHERE value > 1 AND type IN (%1)")
                         .arg(percentTypes.join(u',')));
    }
    exec(db, QStringLiteral("PRAGMA user_version = %1").arg(storeFormat));
}

void HealthStore::loadAuthorization()
{
    auto db = threadConnection();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT type, share, read FROM authorization"));
    exec(query);
    QHash<QString, std::pair<HealthAuthorizationStatus, HealthAuthorizationStatus>> answers;
    while (query.next())
        answers.insert(query.value(0).toString(),
                       {static_cast<HealthAuthorizationStatus>(std::clamp(query.value(1).toInt(), 0, 2)),
                        static_cast<HealthAuthorizationStatus>(std::clamp(query.value(2).toInt(), 0, 2))});
    QMutexLocker lock(&m_mutex);
    m_authorization = std::move(answers);
}

void HealthStore::runInPool(std::function<void()> work)
{
    m_pool.start(std::move(work));
}

void HealthStore::waitForIdle()
{
    m_pool.waitForDone();
}

void HealthStore::ensureUnlocked() const
{
    ensureOpen();
    if (!m_available)
        throw HealthStoreError::unavailable(m_unavailableReason);
    if (m_locked.load())
        throw HealthStoreError::locked();
}

void HealthStore::setProtectedDataAvailable(bool available)
{
    if (m_locked.exchange(!available) == !available)
        return;
    Q_EMIT protectedDataAvailabilityChanged(available);
}

// ---- authorisation ------------------------------------------------------------------------------

HealthAuthorizationStatus HealthStore::authorizationStatus(const HealthType &type) const
{
    ensureOpen();
    QMutexLocker lock(&m_mutex);
    return m_authorization.value(type.identifier).first;
}

bool HealthStore::mayRead(const QString &type) const
{
    ensureOpen();
    QMutexLocker lock(&m_mutex);
    return m_authorization.value(type).second == HealthAuthorizationStatus::sharingAuthorized;
}

void HealthStore::getRequestStatus(const QList<HealthType> &share, const QList<HealthType> &read,
                                   RequestStatusCallback callback)
{
    ensureOpen();
    if (!m_available) {
        runInPool([callback] { callback(HealthRequestStatus::unknown, HealthStoreError::unavailable({})); });
        return;
    }
    bool open = false;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &type : share)
            open = open || m_authorization.value(type.identifier).first == HealthAuthorizationStatus::notDetermined;
        for (const auto &type : read)
            open = open || m_authorization.value(type.identifier).second == HealthAuthorizationStatus::notDetermined;
    }
    const auto status = open ? HealthRequestStatus::shouldRequest : HealthRequestStatus::unnecessary;
    std::function<void()> answer = [callback, status] { callback(status, std::nullopt); };
    {
        QMutexLocker lock(&m_mutex);
        if (m_holdRequestStatus) {
            m_heldRequestStatus.push_back(std::move(answer));
            return;
        }
    }
    runInPool(std::move(answer));
}

void HealthStore::holdRequestStatusAnswers()
{
    QMutexLocker lock(&m_mutex);
    m_holdRequestStatus = true;
}

void HealthStore::releaseRequestStatusAnswers()
{
    std::vector<std::function<void()>> held;
    {
        QMutexLocker lock(&m_mutex);
        m_holdRequestStatus = false;
        held = std::exchange(m_heldRequestStatus, {});
    }
    for (auto &answer : held)
        runInPool(std::move(answer));
}

void HealthStore::requestAuthorization(const QList<HealthType> &share, const QList<HealthType> &read,
                                       Completion completion)
{
    openRequest(share, read, false, std::move(completion));
}

void HealthStore::reviewAuthorization(const QList<HealthType> &share, const QList<HealthType> &read,
                                      Completion completion)
{
    openRequest(share, read, true, std::move(completion));
}

void HealthStore::openRequest(const QList<HealthType> &share, const QList<HealthType> &read, bool review,
                              Completion completion)
{
    ensureOpen();
    if (!m_available) {
        runInPool([completion, reason = m_unavailableReason] {
            completion(false, HealthStoreError::unavailable(reason));
        });
        return;
    }
    HealthAuthorizationRequest request;
    request.review = review;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &type : share) {
            const auto status = m_authorization.value(type.identifier).first;
            if ((review || status == HealthAuthorizationStatus::notDetermined) && !request.shareTypes.contains(type.identifier))
                request.shareTypes << type.identifier;
            if (status == HealthAuthorizationStatus::sharingAuthorized)
                request.allowedShare.insert(type.identifier);
        }
        for (const auto &type : read) {
            const auto status = m_authorization.value(type.identifier).second;
            if ((review || status == HealthAuthorizationStatus::notDetermined) && !request.readTypes.contains(type.identifier))
                request.readTypes << type.identifier;
            if (status == HealthAuthorizationStatus::sharingAuthorized)
                request.allowedRead.insert(type.identifier);
        }
        if (!request.shareTypes.isEmpty() || !request.readTypes.isEmpty()) {
            request.id = m_nextRequestID++;
            m_pendingRequests.emplace_back(request, std::move(completion));
        }
    }
    if (request.id == 0) {
        // Everything was answered before: the page does not show again.
        runInPool([completion] { completion(true, std::nullopt); });
        return;
    }
    QMetaObject::invokeMethod(this, &HealthStore::authorizationRequested, Qt::QueuedConnection);
}

std::optional<HealthAuthorizationRequest> HealthStore::pendingAuthorizationRequest() const
{
    QMutexLocker lock(&m_mutex);
    if (m_pendingRequests.empty())
        return std::nullopt;
    return m_pendingRequests.front().first;
}

void HealthStore::answerAuthorization(quint64 requestID, const QSet<QString> &allowedShare,
                                      const QSet<QString> &allowedRead)
{
    std::optional<std::pair<HealthAuthorizationRequest, Completion>> answered;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end(); ++it)
            if (it->first.id == requestID) {
                answered = std::move(*it);
                m_pendingRequests.erase(it);
                break;
            }
    }
    if (!answered)
        return;
    auto db = connection();
    // A store busy past the timeout keeps the earlier answers; the request then reports the error.
    std::optional<HealthStoreError> failure;
    try {
        WriteTransaction transaction(databaseHandle(db));
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO authorization (type, share, read) VALUES (?, ?, ?) ON CONFLICT(type) DO"
                                     " UPDATE SET share = CASE WHEN excluded.share > 0 THEN excluded.share ELSE share END,"
                                     " read = CASE WHEN excluded.read > 0 THEN excluded.read ELSE read END"));
        const HealthAuthorizationRequest &request = answered->first;
        // 0 keeps the stored answer. A review stores only the switches the user moved: one left as
        // it showed keeps its answer, and an undecided type (shown off) stays to be asked.
        const auto answer = [&request](const QString &type, const QStringList &asked, const QSet<QString> &shown,
                                       const QSet<QString> &allowed) {
            if (!asked.contains(type) || (request.review && shown.contains(type) == allowed.contains(type)))
                return 0;
            return allowed.contains(type) ? 2 : 1;
        };
        QSet<QString> all(request.shareTypes.begin(), request.shareTypes.end());
        all.unite(QSet<QString>(request.readTypes.begin(), request.readTypes.end()));
        for (const auto &type : std::as_const(all)) {
            const int share = answer(type, request.shareTypes, request.allowedShare, allowedShare);
            const int read = answer(type, request.readTypes, request.allowedRead, allowedRead);
            if (share == 0 && read == 0)
                continue;
            query.addBindValue(type);
            query.addBindValue(share);
            query.addBindValue(read);
            exec(query);
        }
        transaction.commit();
    } catch (const HealthStoreError &error) {
        failure = error;
    }
    loadAuthorization();
    std::vector<Completion> settled;
    {
        QMutexLocker lock(&m_mutex);
        settled = settleAnsweredRequestsLocked();
    }
    Q_EMIT authorizationChanged();
    Q_EMIT authorizationRequestFinished();
    runInPool([completion = std::move(answered->second), failure] { completion(!failure, failure); });
    for (auto &completion : settled)
        runInPool([completion = std::move(completion)] { completion(true, std::nullopt); });
}

std::vector<HealthStore::Completion> HealthStore::settleAnsweredRequestsLocked()
{
    const auto unanswered = [this](QStringList &types, bool share) {
        types.removeIf([&](const QString &type) {
            const auto answers = m_authorization.value(type);
            return (share ? answers.first : answers.second) != HealthAuthorizationStatus::notDetermined;
        });
    };
    std::vector<Completion> settled;
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end();) {
        HealthAuthorizationRequest &request = it->first;
        if (!request.review) {
            unanswered(request.shareTypes, true);
            unanswered(request.readTypes, false);
        }
        if (request.shareTypes.isEmpty() && request.readTypes.isEmpty()) {
            settled.push_back(std::move(it->second));
            it = m_pendingRequests.erase(it);
        } else {
            ++it;
        }
    }
    return settled;
}

void HealthStore::dismissAuthorization(quint64 requestID)
{
    Completion completion;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end(); ++it)
            if (it->first.id == requestID) {
                completion = std::move(it->second);
                m_pendingRequests.erase(it);
                break;
            }
    }
    if (!completion)
        return;
    Q_EMIT authorizationRequestFinished();
    runInPool([completion] { completion(false, std::nullopt); });
}

void HealthStore::setAuthorization(const QString &type, HealthAuthorizationStatus share, HealthAuthorizationStatus read)
{
    auto db = connection();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO authorization (type, share, read) VALUES (?, ?, ?)"));
    query.addBindValue(type);
    query.addBindValue(static_cast<int>(share));
    query.addBindValue(static_cast<int>(read));
    exec(query);
    {
        QMutexLocker lock(&m_mutex);
        m_authorization.insert(type, {share, read});
    }
    Q_EMIT authorizationChanged();
}
StatementCache &HealthStore::statements() const
{
    const auto name = m_connectionPrefix + QString::number(threadSerial);
    auto &cache = threadConnections.statements[name];
    if (!cache) {
        cache = std::make_shared<StatementCache>(databaseHandle(connection()));
        QMutexLocker lock(&m_mutex);
        m_statementCaches.push_back(cache);
    }
    return *cache;
}

// ---- reading ------------------------------------------------------------------------------------

std::pair<QString, QVariantList> HealthStore::selection(const HealthSampleQuery &request, SampleIndex index) const
{
    // A count reads no column of the rows: the narrow index has the fewest pages to walk.
    QString sql = index == SampleIndex::narrow ? QStringLiteral(" FROM samples s INDEXED BY samples_type_start WHERE s.type = ?")
                                                : QStringLiteral(" FROM samples s WHERE s.type = ?");
    QVariantList binds{request.type.identifier};
    // Without read access an app sees only what it saved itself, as on the original platform.
    if (!mayRead(request.type.identifier)) {
        sql += QStringLiteral(" AND s.source_key IN (SELECT id FROM sources WHERE bundle_id = ?)");
        binds << m_options.appSource.bundleIdentifier;
    }
    if (request.start && request.end && request.strictStart) {
        // A page starts where the last one ended: its bound is the index range's lower end, so
        // each page walks only its own rows.
        const qint64 from = request.after ? std::max(micros(*request.start), micros(request.after->first))
                                          : micros(*request.start);
        sql += QStringLiteral(" AND s.start_us >= ? AND s.start_us < ?");
        binds << from << micros(*request.end);
        if (request.after) {
            sql += QStringLiteral(" AND (s.start_us > ? OR s.anchor > ?)");
            binds << micros(request.after->first) << request.after->second;
        }
    } else {
        if (request.end) {
            sql += QStringLiteral(" AND s.start_us < ?");
            binds << micros(*request.end);
        }
        if (request.start) {
            sql += QStringLiteral(" AND s.end_us > ?");
            binds << micros(*request.start);
        }
    }
    if (request.metadataEquals) {
        if (!isPlainMetadataKey(request.metadataEquals->first))
            throw HealthStoreError::invalid(QStringLiteral("Metadatenschlüssel"));
        sql += QStringLiteral(" AND s.metadata_key IN (SELECT id FROM interned WHERE json_extract(json, ?) = ?)");
        binds << QStringLiteral("$.\"%1\"").arg(request.metadataEquals->first) << request.metadataEquals->second;
    }
    if (!request.parent.isNull()) {
        sql += QStringLiteral(" AND s.parent = ?");
        binds << healthUuidText(request.parent);
    }
    if (request.addedAfter) {
        sql += QStringLiteral(" AND s.anchor > ?");
        binds << *request.addedAfter;
    }
    return {sql, binds};
}

qint64 HealthStore::countSamples(const HealthSampleQuery &request) const
{
    ensureUnlocked();
    const auto [sql, binds] = selection(request, SampleIndex::narrow);
    const qint64 count = singleNumber(statements(), (QStringLiteral("SELECT COUNT(*)") + sql).toUtf8(), binds);
    return request.limit ? std::min<qint64>(count, *request.limit) : count;
}

void HealthStore::visitSamples(const HealthSampleQuery &request, const std::function<void(const HealthSample &)> &visit) const
{
    ensureUnlocked();
    auto [selected, binds] = selection(request);
    QString sql = QStringLiteral("SELECT ") + sampleColumns + selected;
    const bool window = request.start && request.end && request.strictStart;
    if (request.addedAfter && !window) {
        sql += QStringLiteral(" ORDER BY s.anchor");
    } else if (request.sortByStart) {
        sql += QStringLiteral(" ORDER BY s.start_us, s.anchor");
    }
    if (request.limit) {
        sql += QStringLiteral(" LIMIT ?");
        binds << *request.limit;
    }
    // Rows are walked with SQLite's own calls: tens of thousands of them per window, and each
    // value goes straight into the sample instead of through a cached row of variants.
    StatementCache &cache = statements();
    const auto query = cache.statement(sql.toUtf8());
    bind(query.get(), binds);
    SampleReader reader(cache);
    HealthSample sample;
    sample.type = request.type;
    while (step(query.get())) {
        reader.fill(query.get(), sample);
        visit(sample);
    }
}

std::vector<HealthSample> HealthStore::samples(const HealthSampleQuery &request) const
{
    ensureUnlocked();
    std::vector<HealthSample> result;
    visitSamples(request, [&result](const HealthSample &sample) { result.push_back(sample); });
    return result;
}

std::vector<HealthLocation> HealthStore::routeLocations(const QUuid &route) const
{
    ensureUnlocked();
    if (!mayRead(QString::fromLatin1(HealthTypeID::workoutRoute)))
        return {};
    const auto query = statements().statement(
        QByteArrayLiteral("SELECT t_us, latitude, longitude, altitude, horizontal_accuracy, vertical_accuracy,"
                          " course, speed FROM route_points WHERE route = ? ORDER BY seq"));
    bind(query.get(), {healthUuidText(route)});
    std::vector<HealthLocation> points;
    const auto number = [&query](int column) { return sqlite3_column_double(query.get(), column); };
    while (step(query.get()))
        points.push_back({fromMicros(sqlite3_column_int64(query.get(), 0)), number(1), number(2), number(3), number(4),
                          number(5), number(6), number(7)});
    return points;
}

qint64 HealthStore::latestAnchor() const
{
    ensureUnlocked();
    return singleNumber(statements(), QByteArrayLiteral("SELECT COALESCE(MAX(anchor), 0) FROM samples"));
}

bool HealthStore::hasOthersSamplesAfter(qint64 anchor) const
{
    ensureUnlocked();
    // Only the rows past the anchor: the source index would walk every row of the app's own.
    return singleNumber(statements(),
                        QByteArrayLiteral("SELECT EXISTS (SELECT 1 FROM samples NOT INDEXED WHERE anchor > ? AND source_key"
                                          " NOT IN (SELECT id FROM sources WHERE bundle_id = ?))"),
                        {anchor, m_options.appSource.bundleIdentifier})
        != 0;
}

qint64 HealthStore::countSamples(const QString &type) const
{
    ensureUnlocked();
    return singleNumber(statements(), QByteArrayLiteral("SELECT COUNT(*) FROM samples WHERE type = ?"), {type});
}

void HealthStore::executeQuery(HealthSampleQuery query, SamplesCallback callback)
{
    runInPool([this, query = std::move(query), callback = std::move(callback)] {
        try {
            callback(samples(query), std::nullopt);
        } catch (const HealthStoreError &error) {
            callback({}, error);
        }
    });
}

void HealthStore::executeRouteQuery(QUuid route, RouteCallback callback, int batchSize)
{
    runInPool([this, route, callback = std::move(callback), batchSize] {
        std::vector<HealthLocation> points;
        try {
            points = routeLocations(route);
        } catch (const HealthStoreError &error) {
            callback({}, true, error);
            return;
        }
        const size_t step = static_cast<size_t>(std::max(1, batchSize));
        for (size_t begin = 0; begin < points.size(); begin += step) {
            const auto end = std::min(points.size(), begin + step);
            callback(std::vector<HealthLocation>(points.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 points.begin() + static_cast<std::ptrdiff_t>(end)),
                     end == points.size(), std::nullopt);
        }
        if (points.empty())
            callback({}, true, std::nullopt);
    });
}

// ---- writing ------------------------------------------------------------------------------------

void HealthStore::saveNow(std::vector<HealthSample> samples,
                          const std::vector<std::pair<QUuid, std::vector<HealthLocation>>> &routes)
{
    ensureUnlocked();
    for (const auto &sample : samples) {
        if (m_options.missingTypes.contains(sample.type.identifier))
            throw HealthStoreError::invalid(sample.type.identifier);
        // What this app saves needs the user's consent for the type, as on the original platform;
        // a correlation is covered by its members. Other sources (the tool, tests) write freely.
        const bool own = !sample.source || *sample.source == m_options.appSource;
        if (own && sample.type.kind != HealthObjectKind::correlation) {
            const auto status = authorizationStatus(sample.type);
            if (status == HealthAuthorizationStatus::notDetermined)
                throw HealthStoreError::notDetermined(sample.type.identifier);
            if (status == HealthAuthorizationStatus::sharingDenied)
                throw HealthStoreError::denied(sample.type.identifier);
        }
    }
    auto db = connection();
    // A copy: other threads may add keys while this transaction runs.
    QHash<QByteArray, qint64> committed;
    {
        QMutexLocker lock(&m_mutex);
        committed = m_internedKeys;
    }
    StatementCache &cache = statements();
    SampleInserter inserter(cache, committed, m_options.appSource);
    {
        WriteTransaction transaction(databaseHandle(db));
        for (const auto &sample : samples)
            inserter.insert(sample);
        const auto point = cache.statement(QByteArrayLiteral(
            "INSERT INTO route_points (route, seq, t_us, latitude, longitude, altitude, horizontal_accuracy,"
            " vertical_accuracy, course, speed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        sqlite3_stmt *row = point.get();
        for (const auto &[route, locations] : routes) {
            int seq = 0;
            const auto routeID = healthUuidText(route);
            for (const auto &location : locations) {
                bindText(row, 1, routeID);
                sqlite3_bind_int64(row, 2, seq++);
                sqlite3_bind_int64(row, 3, micros(location.timestamp));
                int column = 4;
                for (const double value : {location.latitude, location.longitude, location.altitude, location.horizontalAccuracy,
                                           location.verticalAccuracy, location.course, location.speed})
                    sqlite3_bind_double(row, column++, value);
                step(row);
                point.reuse();
            }
        }
        transaction.commit();
    }
    // Dropping the copy first keeps the store's table from being copied on the insert below.
    committed.clear();
    if (!inserter.added().isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_internedKeys.insert(inserter.added());
    }
    afterWrite();
}

void HealthStore::save(std::vector<HealthSample> samples, Completion completion)
{
    runInPool([this, samples = std::move(samples), completion = std::move(completion)]() mutable {
        try {
            saveNow(std::move(samples));
        } catch (const HealthStoreError &error) {
            completion(false, error);
            return;
        }
        completion(true, std::nullopt);
    });
}

void HealthStore::saveCorrelation(HealthSample correlation, std::vector<HealthSample> members, Completion completion)
{
    if (correlation.uuid.isNull())
        correlation.uuid = QUuid::createUuid();
    for (auto &member : members)
        member.parent = correlation.uuid;
    members.insert(members.begin(), std::move(correlation));
    save(std::move(members), std::move(completion));
}

int HealthStore::deleteNow(const std::vector<QUuid> &objects)
{
    ensureUnlocked();
    if (objects.empty())
        return 0;
    StatementCache &cache = statements();
    WriteTransaction transaction(databaseHandle(connection()));
    int deleted = 0;
    for (const auto &object : objects)
        deleted += removeObject(cache, healthUuidText(object)) ? 1 : 0;
    transaction.commit();
    afterWrite();
    return deleted;
}

void HealthStore::deleteObjects(std::vector<QUuid> objects, Completion completion)
{
    runInPool([this, objects = std::move(objects), completion = std::move(completion)] {
        try {
            deleteNow(objects);
        } catch (const HealthStoreError &error) {
            completion(false, error);
            return;
        }
        completion(true, std::nullopt);
    });
}

void HealthStore::afterWrite()
{
    m_writeSeen = true;
    QMetaObject::invokeMethod(this, &HealthStore::checkForChanges, Qt::QueuedConnection);
}

// ---- change notices -----------------------------------------------------------------------------

int HealthStore::startObserving(const HealthType &type, ObserverHandler handler)
{
    // Open first: what is written from here on reaches the observer.
    ensureOpen();
    QMutexLocker lock(&m_mutex);
    const int id = m_nextObserverID++;
    m_observers.emplace(id, Observer{type.identifier, std::move(handler)});
    return id;
}

void HealthStore::stopObserving(int observerID)
{
    QMutexLocker lock(&m_mutex);
    m_observers.erase(observerID);
}

void HealthStore::enableBackgroundDelivery(const HealthType &type, Completion completion)
{
    runInPool([this, type, completion = std::move(completion)] {
        bool fails = false;
        {
            QMutexLocker lock(&m_mutex);
            fails = m_backgroundFailures.contains(type.identifier);
        }
        if (fails || type.kind == HealthObjectKind::workoutRoute || type.kind == HealthObjectKind::correlation) {
            completion(false, HealthStoreError::invalid(
                                  QStringLiteral("Hintergrundmeldungen für %1 sind nicht möglich.").arg(type.identifier)));
            return;
        }
        try {
            ensureUnlocked();
            auto db = connection();
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT OR IGNORE INTO background_delivery (type) VALUES (?)"));
            query.addBindValue(type.identifier);
            exec(query);
        } catch (const HealthStoreError &error) {
            completion(false, error);
            return;
        }
        completion(true, std::nullopt);
    });
}

bool HealthStore::isBackgroundDeliveryEnabled(const QString &type) const
{
    auto db = connection();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM background_delivery WHERE type = ?"));
    query.addBindValue(type);
    return query.exec() && query.next();
}

void HealthStore::setBackgroundDeliveryFailures(QStringList types)
{
    QMutexLocker lock(&m_mutex);
    m_backgroundFailures = std::move(types);
}

void HealthStore::checkForChanges()
{
    ensureOpen();
    if (!m_available)
        return;
    QSet<QString> changed;
    const bool ownWrite = m_writeSeen.exchange(false);
    try {
        StatementCache &cache = statements();
        const qint64 dataVersion = singleNumber(cache, QByteArrayLiteral("PRAGMA data_version"));
        // data_version moves only for other connections' commits; writes on this thread's own
        // connection call in through afterWrite. Nothing else can have changed.
        if (dataVersion == m_seenDataVersion && !ownWrite)
            return;
        // The anchor is the rowid: without NOT INDEXED the planner walks the whole (type, start)
        // index for the grouping instead of only the rows past the anchor.
        const auto collect = [&](const QByteArray &sql, qint64 &seen) {
            const auto query = cache.statement(sql);
            sqlite3_bind_int64(query.get(), 1, seen);
            while (step(query.get())) {
                changed.insert(columnText(query.get(), 0));
                seen = std::max(seen, sqlite3_column_int64(query.get(), 1));
            }
        };
        collect(QByteArrayLiteral("SELECT type, MAX(anchor) FROM samples NOT INDEXED WHERE anchor > ? GROUP BY type"), m_seenAnchor);
        collect(QByteArrayLiteral("SELECT type, MAX(seq) FROM deleted_objects WHERE seq > ? GROUP BY type"), m_seenDeletion);
        if (dataVersion != m_seenDataVersion) {
            // Another process may have answered for access (the tool can): what it answered is
            // not asked again.
            if (m_seenDataVersion >= 0) {
                loadAuthorization();
                std::vector<Completion> settled;
                {
                    QMutexLocker lock(&m_mutex);
                    settled = settleAnsweredRequestsLocked();
                }
                if (!settled.empty()) {
                    QMetaObject::invokeMethod(this, &HealthStore::authorizationRequestFinished, Qt::QueuedConnection);
                    for (auto &completion : settled)
                        runInPool([completion = std::move(completion)] { completion(true, std::nullopt); });
                }
            }
            m_seenDataVersion = dataVersion;
        }
    } catch (const HealthStoreError &) {
        // Looked at again on the next tick.
        if (ownWrite)
            m_writeSeen = true;
        return;
    }
    if (changed.isEmpty())
        return;
    std::vector<ObserverHandler> handlers;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &[id, observer] : m_observers)
            if (changed.contains(observer.type))
                handlers.push_back(observer.handler);
    }
    for (auto &handler : handlers)
        runInPool([handler] { handler([] {}, std::nullopt); });
}

} // namespace brevaro
