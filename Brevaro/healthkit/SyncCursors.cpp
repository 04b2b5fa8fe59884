/*
 * Works out the time windows a HealthKit sync reads, and keeps each user's sync progress.
 * Per-stream cursors (whole milliseconds since the epoch), complete marks, the rotation offset and
 * the migration mark live in the settings' side store under a per-user prefix. The pending full
 * resync, the recent upload date and its anchor live in QSettings. Constructing a
 * HealthKitSyncSettings first moves stream keys still held in QSettings into the side store, so
 * reads after construction find them there. A process-wide counter rises with each removal of
 * stream state, and chooseHistoryStreams picks the rotating share of incomplete streams a run
 * reads.
 */
#include "healthkit/SyncCursors.h"

#include "healthkit/HealthKitCatalog.h"
#include "platform/SettingsSideStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <QtDebug>

#include <algorithm>
#include <atomic>

namespace brevaro {

namespace {

// The same text streamPrefix starts with, but without a user ID, so the move below catches the
// stream keys of every user in the file.
const QString streamKeyStart = QStringLiteral("brevaro.healthkit-stream.");

QDateTime toDateTime(Timestamp at)
{
    // Floors rather than truncates, so a time 1.5 ms before the epoch becomes -2 ms, not -1 ms.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

Timestamp fromDateTime(const QDateTime &at)
{
    return Timestamp(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

// Stream keys an older version kept in the settings file move into the side store once.
void moveStreamKeysFromSettings(QSettings &settings, SettingsSideStore &streams)
{
    QStringList moved;
    for (const QString &key : settings.allKeys()) {
        if (!key.startsWith(streamKeyStart))
            continue;
        const QVariant value = settings.value(key);
        // Cursor keys are tested first, then the offset suffix; every other key with the prefix
        // (complete and migration marks) is taken as a flag stored as 1 or 0.
        if (key.contains(QLatin1String(".cursor."))) {
            // A cursor that is not a date counts as absent.
            if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
                streams.setValue(key, value.toDateTime().toMSecsSinceEpoch());
        } else if (key.endsWith(QLatin1String(".round-robin"))) {
            bool ok = false;
            const qint64 offset = value.toLongLong(&ok);
            if (ok)
                streams.setValue(key, offset);
        } else {
            streams.setValue(key, value.toBool() ? 1 : 0);
        }
        // Every matched key is listed, including an unreadable cursor or offset that was not
        // copied, so it is still removed from the settings.
        moved << key;
    }
    if (moved.isEmpty())
        return;
    // In the database first: a crash in between only moves them again.
    streams.write();
    for (const QString &key : std::as_const(moved))
        settings.remove(key);
}

} // namespace

namespace syncwindows {

Timestamp historyFloor()
{
    // Built in local time, so the floor as a point in time moves with the device's time zone.
    return fromDateTime(QDateTime(QDate(2014, 9, 17), QTime(0, 0), Qt::LocalTime));
}

Timestamp recentStart(Timestamp now)
{
    // Counting calendar days in local time keeps the wall-clock time across a daylight-saving
    // change: 15:30 gives 15:30 seven days earlier. A result QDateTime cannot represent falls back
    // to the fixed span.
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
    // A last upload at 10:00 gives a window from 10:00 the day before. A stored upload so far
    // ahead that, even after subtracting the overlap, it is still after now is capped to now.
    return std::min(*lastRecentUpload - recentOverlap, now);
}

std::optional<HealthKitSyncWindow> historyWindow(std::optional<Timestamp> cursor, Timestamp recentStart,
                                                 Timestamp floor)
{
    // The end is the cursor clamped into [floor, recentStart], or recentStart when there is no
    // cursor, so a window never reaches into the recent window. Example: a cursor ten days above
    // the floor, with a window length over ten days, gives start = floor and completesFullResync
    // true. A cursor at or below the floor gives nothing.
    const Timestamp end = std::min(recentStart, std::max(floor, cursor.value_or(recentStart)));
    if (floor >= end)
        return std::nullopt;
    const Timestamp start = std::max(floor, end - historyWindowLength);
    return HealthKitSyncWindow{start, end, start <= floor};
}

} // namespace syncwindows

HealthKitSyncSettings::HealthKitSyncSettings(QSettings &settings, QString userID)
    : m_settings(settings)
    , m_streams(SettingsSideStore::of(settings))
    , m_userID(std::move(userID))
    , m_prefix(streamPrefix(m_userID))
{
    // The move runs only when the side store reports a first use under this name, and it covers
    // the keys of every user.
    if (m_streams.firstUse(QStringLiteral("healthkit-streams")))
        moveStreamKeysFromSettings(settings, m_streams);
}

QString HealthKitSyncSettings::streamPrefix(const QString &userID)
{
    // The trailing dot ends the user ID, so removeStartingWith for user u1 does not also match the
    // keys of user u12.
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
    // Only a value stored as a valid QDateTime counts; a string, a number or an absent key reads
    // as no date.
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
    // The contains test means writing false to an absent key still stores it, since an absent key
    // also reads as false.
    if (m_settings.contains(key) && m_settings.value(key).toBool() == on)
        return;
    m_settings.setValue(key, on);
}

void HealthKitSyncSettings::setNumber(const QString &key, qint64 number)
{
    bool ok = false;
    // An absent or non-numeric value reads as 0 with ok false, so storing 0 there still writes.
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
// One counter for the process, shared by every instance and user, and atomic so any thread may
// read it.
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
    // Only this stream's cursor and complete mark go; the rotation offset and migration mark stay.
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
    // With no incomplete stream, nextOffset stays empty and the modulo by zero is never reached.
    if (!incomplete.isEmpty()) {
        const auto n = static_cast<qint64>(incomplete.size());
        // Widened to 64 bits so offset plus chosen count cannot overflow int. Example: five
        // streams, offset 3 and four chosen give 7 % 5 = 2; offset -4 with two chosen gives -2,
        // which the next line moves to 3.
        const qint64 next = (static_cast<qint64>(offset) + choice.streams.size()) % n;
        choice.nextOffset = static_cast<int>((next + n) % n);
    }
    return choice;
}

} // namespace brevaro
