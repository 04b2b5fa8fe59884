#pragma once

#include "model/Timestamp.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace brevaro {

// One read window of the history: [start, end), and whether it reaches the history floor.
struct HealthKitSyncWindow
{
    Timestamp start{};
    Timestamp end{};
    bool completesFullResync = false;

    bool operator==(const HealthKitSyncWindow &) const = default;
};

namespace syncwindows {

inline constexpr std::chrono::seconds historyWindowLength{2'678'400};
inline constexpr std::chrono::seconds recentOverlap{86'400};
inline constexpr int streamsPerRun = 12;

// 17 September 2014, 00:00 in the device's time zone: no stream is read further back.
Timestamp historyFloor();
// Seven calendar days before `now`, same local time of day.
Timestamp recentStart(Timestamp now);
// The recent window's start: one day before the last recent upload (never after `now`), or the
// recent start the first time.
Timestamp recentWindowStart(std::optional<Timestamp> lastRecentUpload, Timestamp now, Timestamp recentStart);
// The next history window that ends at the cursor (absent: the recent start); nothing when the
// stream has nothing left above the floor.
std::optional<HealthKitSyncWindow> historyWindow(std::optional<Timestamp> cursor, Timestamp recentStart,
                                                 Timestamp floor);

} // namespace syncwindows

class SettingsSideStore;

// The engine's per-user progress: per stream a cursor and a complete mark, the rotation offset and
// the migration mark in the settings' side store (every run moves them, and rewriting and syncing
// the whole settings file for that cost more than the run's reads); the
// pending full import and the last recent upload in the settings store. Stream keys an older
// version left in the settings file are moved into the database when it is first opened.
class HealthKitSyncSettings
{
public:
    HealthKitSyncSettings(QSettings &settings, QString userID);

    static QString streamPrefix(const QString &userID);
    static QString fullResyncKey(const QString &userID);
    static QString recentPriorityKey(const QString &userID);
    static QString legacyLastImportKey(const QString &userID);
    static QString handledResyncKey(const QString &userID);
    static QString settingsReviewKey(const QString &userID);
    // The store's insertion anchor at the last recent upload (samples added later are looked at
    // again, whatever their start date).
    static QString recentAnchorKey(const QString &userID);

    std::optional<Timestamp> cursor(const QString &stream) const;
    void setCursor(const QString &stream, Timestamp at);
    bool isComplete(const QString &stream) const;
    void setComplete(const QString &stream);
    int roundRobin() const;
    void setRoundRobin(int offset);
    bool migrated() const;
    void setMigrated();
    bool fullResyncPending() const;
    void setFullResyncPending(bool pending);
    std::optional<Timestamp> recentPriority() const;
    void setRecentPriority(Timestamp at);
    std::optional<Timestamp> legacyLastImport() const;
    std::optional<qint64> recentAnchor() const;
    void setRecentAnchor(qint64 anchor);

    // The streams of `streams`, in their order, whose complete mark is not set.
    QStringList incomplete(const QStringList &streams) const;
    // Removes every per-stream key of the user (cursors, marks, offset, migration).
    // Moves whenever stream state is removed (a full re-import, a catalogue reset), so that a
    // history pass that read its windows before can tell its progress no longer applies.
    static quint64 streamStateResets();
    void removeStreamState();
    void removeStream(const QString &stream);
    // Forgets the last recent upload (date and anchor): the next recent window is the full seven days.
    void removeRecentState();

    const QString &userID() const { return m_userID; }

private:
    std::optional<Timestamp> date(const QString &key) const;
    void setDate(const QString &key, Timestamp at);
    void setFlag(const QString &key, bool on);
    void setNumber(const QString &key, qint64 number);

    QSettings &m_settings;
    SettingsSideStore &m_streams;
    QString m_userID;
    QString m_prefix;
};

// The streams of this run's history pass: `count` of the list starting at the offset (taken
// modulo the length, negative remainders moved into range), wrapping, each once; and the offset
// to store for the next run.
struct HistoryPassChoice
{
    QStringList streams;
    std::optional<int> nextOffset;
};
HistoryPassChoice chooseHistoryStreams(const QStringList &incomplete, int offset, int count);

} // namespace brevaro
