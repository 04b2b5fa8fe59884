/*
 * Keeps the values in a hash and mirrors changes into one SQLite table, progress. The constructor
 * derives the database path, and open() loads every row into memory. Setters mark keys as changed,
 * changed() queues one write() per event-loop turn, and write() stores every marked key in one
 * transaction.
 */
#include "platform/SettingsSideStore.h"

#include "platform/OwnerOnlyFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <sqlite3.h>

namespace brevaro {
namespace {

const QString storeName = QStringLiteral("brevaro-settings-side-store");

} // namespace

// The store is found among the settings object's children by its object name, so each settings
// object gets one instance; the settings object is its parent and deletes it.
SettingsSideStore &SettingsSideStore::of(QSettings &settings)
{
    for (QObject *child : settings.children())
        if (child->objectName() == storeName)
            return *static_cast<SettingsSideStore *>(child);
    return *new SettingsSideStore(settings);
}

SettingsSideStore::SettingsSideStore(QSettings &settings)
    : QObject(&settings)
{
    setObjectName(storeName);
    // Example: for a settings file app.conf the database is app-healthkit-streams.sqlite in the
    // same folder; a settings object without a file name gets an in-memory database.
    const QFileInfo file(settings.fileName());
    // On a first start the settings file's folder does not exist yet: QSettings makes it only when
    // it first writes.
    if (!settings.fileName().isEmpty())
        QDir().mkpath(file.absolutePath());
    // The file keeps the name of its first user (the HealthKit streams' positions), so that an
    // installation keeps what it holds.
    open(settings.fileName().isEmpty() ? QString()
                                       : file.absolutePath() + u'/' + file.completeBaseName()
                                             + QStringLiteral("-healthkit-streams.sqlite"));
}

SettingsSideStore::~SettingsSideStore()
{
    // Writes pending keys before the statements and connection close; a write still queued is
    // dropped with this object, because the queued call is bound to it.
    write();
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_close(m_db);
}

bool SettingsSideStore::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SettingsSideStore::open(const QString &path)
{
    const auto ready = [this] {
        return exec("CREATE TABLE IF NOT EXISTS progress (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID")
            && sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO progress (key, value) VALUES (?1, ?2)", -1, &m_upsert, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(m_db, "DELETE FROM progress WHERE key = ?1", -1, &m_delete, nullptr) == SQLITE_OK;
    };
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : path.toUtf8();
    // The streams' positions and the due dates are the user's: this user's only, as the settings.
    if (!path.isEmpty())
        makeOwnerOnlyDatabase(path);
    // The busy timeout lets a writer wait up to five seconds for another connection's lock.
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    // The failed statements are finalized before the connection closes; the new in-memory database
    // starts empty, so the load below finds no rows.
    if (!ready()) {
        // Without a database the values last as long as the process: nothing stored is lost.
        qWarning() << "settings: side store kept in memory only:" << sqlite3_errmsg(m_db);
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

void SettingsSideStore::changed(const QString &key)
{
    m_changed.insert(key);
    // Only the first change in a turn queues a write; later ones just add keys that the same write
    // picks up.
    if (std::exchange(m_writeQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] { write(); }, Qt::QueuedConnection);
}

void SettingsSideStore::setValue(const QString &key, qint64 value)
{
    const auto found = m_values.constFind(key);
    if (found != m_values.cend() && *found == value)
        return;
    m_values.insert(key, value);
    changed(key);
}

void SettingsSideStore::remove(const QString &key)
{
    if (m_values.remove(key))
        changed(key);
}

void SettingsSideStore::removeStartingWith(const QString &prefix)
{
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key().startsWith(prefix)) {
            // The key is marked before the erase moves the iterator on; write() then finds the key
            // missing and deletes its row.
            changed(it.key());
            it = m_values.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList SettingsSideStore::keysStartingWith(const QString &prefix) const
{
    QStringList keys;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (it.key().startsWith(prefix))
            keys << it.key();
    return keys;
}

void SettingsSideStore::write()
{
    // This is cleared first, so a change made after this call queues a new write.
    m_writeQueued = false;
    if (m_changed.isEmpty())
        return;
    exec("BEGIN IMMEDIATE");
    for (const QString &key : std::as_const(m_changed)) {
        const QByteArray name = key.toUtf8();
        const auto found = m_values.constFind(key);
        // A marked key that is missing from m_values is a removal. Example: setValue("a", 1) and
        // then remove("a") in one turn delete the row.
        sqlite3_stmt *statement = found == m_values.cend() ? m_delete : m_upsert;
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (found != m_values.cend())
            sqlite3_bind_int64(statement, 2, *found);
        if (sqlite3_step(statement) != SQLITE_DONE)
            qWarning() << "settings: side store not written:" << sqlite3_errmsg(m_db);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    // When the commit fails, the marked keys stay in m_changed, so the next write() tries them
    // again.
    if (!exec("COMMIT")) {
        qWarning() << "settings: side store not written:" << sqlite3_errmsg(m_db);
        exec("ROLLBACK");
        return;
    }
    m_changed.clear();
}

} // namespace brevaro
