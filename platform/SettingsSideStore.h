#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace brevaro {

// Numbers that change often (positions, due dates), kept beside a settings file instead of in it:
// every settings change rewrites and syncs the whole file. Keyed as settings keys; in memory, and
// the changes of one turn of the event loop reach a small SQLite database in one transaction at
// the next turn (and when the settings object goes). Write-ahead mode without a sync per commit:
// an update appends a page, a crash of the app loses nothing committed, a power loss can only take
// the last commits back. One store per settings object, owned by it.
class SettingsSideStore final : public QObject
{
public:
    static SettingsSideStore &of(QSettings &settings);
    ~SettingsSideStore() override;

    std::optional<qint64> value(const QString &key) const
    {
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? std::nullopt : std::optional<qint64>(*found);
    }
    void setValue(const QString &key, qint64 value);
    void remove(const QString &key);
    void removeStartingWith(const QString &prefix);
    QStringList keysStartingWith(const QString &prefix) const;
    // True the first time a user asks with `name` (to move its old settings keys over once).
    bool firstUse(const QString &name) { return !std::exchange(m_used[name], true); }
    // Writes pending changes now.
    void write();

private:
    explicit SettingsSideStore(QSettings &settings);
    void open(const QString &path);
    void changed(const QString &key);
    bool exec(const char *sql);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_upsert = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    QHash<QString, qint64> m_values;
    QSet<QString> m_changed;
    QHash<QString, bool> m_used;
    bool m_writeQueued = false;
};

} // namespace brevaro
