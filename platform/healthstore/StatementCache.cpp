#include "platform/healthstore/StatementCache.h"

#include "platform/healthstore/HealthStoreError.h"

#include <QMutexLocker>
#include <QString>

#include <sqlite3.h>

namespace brevaro {

HealthStoreError sqliteFailure(sqlite3 *handle, int code)
{
    return HealthStoreError::fromSqlite(code, QString::fromUtf8(sqlite3_errmsg(handle)));
}

StatementCache::StatementCache(sqlite3 *db)
    : m_db(db)
{
}

StatementCache::~StatementCache()
{
    clear();
}

StatementCache::Lease::~Lease()
{
    if (!m_statement)
        return;
    if (!m_entry) {
        sqlite3_finalize(m_statement);
        return;
    }
    reuse();
    m_entry->busy = false;
}

void StatementCache::Lease::reuse() const
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

StatementCache::Lease StatementCache::statement(const QByteArray &sql)
{
    QMutexLocker lock(&m_mutex);
    const auto compile = [this, &sql] {
        sqlite3_stmt *statement = nullptr;
        if (const int code = sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                                &statement, nullptr);
            code != SQLITE_OK)
            throw sqliteFailure(m_db, code);
        return statement;
    };
    auto found = m_entries.find(sql);
    if (found == m_entries.end())
        found = m_entries.emplace(sql, Entry{compile(), false}).first;
    Entry &entry = found->second;
    if (entry.busy)
        return Lease(compile(), nullptr);
    entry.busy = true;
    return Lease(entry.statement, &entry);
}

void StatementCache::clear()
{
    QMutexLocker lock(&m_mutex);
    for (auto &[sql, entry] : m_entries)
        sqlite3_finalize(entry.statement);
    m_entries.clear();
}

} // namespace brevaro
