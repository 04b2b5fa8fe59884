#pragma once

#include <QByteArray>
#include <QMutex>

#include <map>

struct sqlite3;
struct sqlite3_stmt;

namespace brevaro {

class HealthStoreError;

// A failed SQLite call as the store reports it (HealthStoreError::fromSqlite).
HealthStoreError sqliteFailure(sqlite3 *handle, int code);

// One connection's compiled statements, kept for the connection's life: a sync run asks the same
// few dozen queries hundreds of times, and compiling them cost more than running them on empty
// windows. Used from the connection's own thread; `clear` may come from whichever side closes the
// connection first (the store or the thread that ends).
class StatementCache
{
public:
    explicit StatementCache(sqlite3 *db);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    struct Entry
    {
        sqlite3_stmt *statement = nullptr;
        bool busy = false;
    };

    // A statement that resets itself and its bindings when it goes out of scope.
    class Lease
    {
    public:
        Lease(sqlite3_stmt *statement, Entry *entry) : m_statement(statement), m_entry(entry) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();
        sqlite3_stmt *get() const { return m_statement; }
        // Ready for the next run: reset, every parameter unbound (NULL).
        void reuse() const;

    private:
        sqlite3_stmt *m_statement = nullptr;
        Entry *m_entry = nullptr; // null: a one-off statement, finalized here
    };

    // The compiled form of `sql`; a statement still stepping (a query asked again from inside its
    // own rows) gets a fresh one that is finalized after use. Throws the store's error on failure.
    Lease statement(const QByteArray &sql);
    void clear();

private:
    QMutex m_mutex;
    sqlite3 *m_db = nullptr;
    std::map<QByteArray, Entry> m_entries; // nodes stay put: leases point at them
};

} // namespace brevaro
