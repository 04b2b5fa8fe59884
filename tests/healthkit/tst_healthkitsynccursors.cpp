/*
 * Tests the time arithmetic that splits HealthKit syncing into a recent window and backward
 * history windows, the rotation that picks which incomplete streams a run pulls, and the per-user
 * storage of cursors and flags. Every row builds its instants as Berlin local times, so windows
 * can be checked across both clock changes. The history cases feed historyFloor and a recentStart
 * into historyWindow, the same way a sync run would chain them. The storage cases work on a
 * temporary INI file and check that stream state is kept per user and moved out of an older
 * settings layout.
 */
#include "healthkit/SyncCursors.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace brevaro::test {

namespace {

// A local time of the test's zone (Europe/Berlin) as a timestamp.
Timestamp local(int y, int m, int d, int h = 0, int min = 0)
{
    // Qt::LocalTime follows the TZ set in initTestCase, so a wall-clock time in summer time maps
    // to an instant one hour earlier in UTC than the same wall-clock time in winter.
    const QDateTime at(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
    return Timestamp(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

// The strings passed here carry a trailing Z, so ISODate parsing reads them as UTC instants
// whatever the zone setting.
Timestamp utc(const char *iso)
{
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return Timestamp(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

using OptionalTime = std::optional<Timestamp>;
using OptionalWindow = std::optional<HealthKitSyncWindow>;

} // namespace

} // namespace brevaro::test

// These declarations let QTest columns and QFETCH carry the optional and Timestamp types.
Q_DECLARE_METATYPE(brevaro::test::OptionalTime)
Q_DECLARE_METATYPE(brevaro::test::OptionalWindow)
Q_DECLARE_METATYPE(brevaro::Timestamp)

namespace brevaro::test {

class HealthKitSyncCursorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void floorIsLocalMidnight();
    void recentStart_data();
    void recentStart();
    void recentWindowStart_data();
    void recentWindowStart();
    void historyWindow_data();
    void historyWindow();
    void streamChoice_data();
    void streamChoice();
    void settingsRoundTrip();
    void streamKeysMoveOutOfTheSettingsFile();
};

void HealthKitSyncCursorsTest::initTestCase()
{
    // Dates below are Berlin's: summer time from 30 March 2025, 02:00.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ; Qt runs initTestCase before any _data function, so
    // every local() call in the rows already uses Berlin rules.
    tzset();
}

void HealthKitSyncCursorsTest::floorIsLocalMidnight()
{
    // 22:00 UTC plus summer time's two-hour offset is 00:00 local, so the floor is a local
    // midnight rather than a UTC one.
    QCOMPARE(syncwindows::historyFloor(), utc("2014-09-16T22:00:00Z"));
}

void HealthKitSyncCursorsTest::recentStart_data()
{
    QTest::addColumn<Timestamp>("now");
    QTest::addColumn<Timestamp>("expected");
    QTest::addColumn<qint64>("seconds");
    // With no change in between, seven days are 7 × 86,400 = 604,800 seconds.
    QTest::newRow("no clock change") << local(2025, 3, 10, 12) << local(2025, 3, 3, 12) << qint64(604'800);
    // Seven calendar days, the same local time: one hour short across the change.
    QTest::newRow("into summer time") << local(2025, 4, 2, 12) << local(2025, 3, 26, 12) << qint64(601'200);
    // Across the autumn change the local week gains an hour: 604,800 + 3,600 = 608,400 seconds.
    QTest::newRow("into winter time") << local(2025, 10, 30, 12) << local(2025, 10, 23, 12) << qint64(608'400);
}

void HealthKitSyncCursorsTest::recentStart()
{
    QFETCH(Timestamp, now);
    QFETCH(Timestamp, expected);
    QFETCH(qint64, seconds);
    const Timestamp start = syncwindows::recentStart(now);
    QCOMPARE(start, expected);
    // Checking the elapsed seconds as well shows the step back is by calendar days in local time,
    // not a fixed 168 hours.
    QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(now - start).count(), seconds);
    // A sub-millisecond part of `now` stays, so the windows meet without a gap.
    QCOMPARE(syncwindows::recentStart(now + 250us), expected + 250us);
}

void HealthKitSyncCursorsTest::recentWindowStart_data()
{
    QTest::addColumn<OptionalTime>("lastUpload");
    QTest::addColumn<Timestamp>("expected");
    const Timestamp now = local(2025, 3, 10, 12);
    QTest::newRow("first time: seven days") << OptionalTime() << local(2025, 3, 3, 12);
    // With a recorded upload the start is that upload minus 24 hours: 240h + 24h = 264h before
    // now.
    QTest::newRow("ten days ago: one day more") << OptionalTime(now - 240h) << now - 264h;
    // The one-day overlap is used even when it is much later than the seven-day recent start, so a
    // recent upload narrows the window to 25 hours.
    QTest::newRow("an hour ago") << OptionalTime(now - 1h) << now - 25h;
    // now + 72h − 24h lies after now, so the start is clamped to now and the window is empty; the
    // next row shows the clamp at equality.
    QTest::newRow("in the future: empty window") << OptionalTime(now + 72h) << now;
    QTest::newRow("exactly a day ahead") << OptionalTime(now + 24h) << now;
}

void HealthKitSyncCursorsTest::recentWindowStart()
{
    QFETCH(OptionalTime, lastUpload);
    QFETCH(Timestamp, expected);
    const Timestamp now = local(2025, 3, 10, 12);
    // recentStart(now) is passed in as the start used when no upload is recorded.
    QCOMPARE(syncwindows::recentWindowStart(lastUpload, now, syncwindows::recentStart(now)), expected);
}

void HealthKitSyncCursorsTest::historyWindow_data()
{
    QTest::addColumn<OptionalTime>("cursor");
    QTest::addColumn<Timestamp>("recentStart");
    QTest::addColumn<OptionalWindow>("expected");
    const Timestamp floor = syncwindows::historyFloor();
    const Timestamp recent = local(2025, 3, 3, 12);
    // Windows are 744 hours (31 days, 2,678,400 s) long; without a cursor the window ends at
    // recentStart, so the history and recent ranges meet without overlap.
    QTest::newRow("new stream ends at the recent start")
        << OptionalTime() << recent << OptionalWindow({local(2025, 1, 31, 12), recent, false});
    // The end is the earlier of the cursor and the recent start, which keeps history out of the
    // recent range.
    QTest::newRow("cursor after the recent start is held back")
        << OptionalTime(local(2025, 3, 9)) << recent << OptionalWindow({local(2025, 1, 31, 12), recent, false});
    // Once a cursor exists it becomes the end, and each window steps 744 hours further back from
    // it.
    QTest::newRow("in progress") << OptionalTime(local(2020, 6, 1)) << recent
                                 << OptionalWindow({local(2020, 6, 1) - 744h, local(2020, 6, 1), false});
    // 2,678,400 seconds back from local midnight in summer time is 23:00 in winter time.
    QTest::newRow("window across the clock change")
        << OptionalTime(local(2025, 4, 15)) << local(2025, 5, 1) << OptionalWindow({local(2025, 3, 14, 23), local(2025, 4, 15), false});
    // The start is clamped up to the floor, and reaching the floor sets completesFullResync.
    QTest::newRow("reaches the floor") << OptionalTime(local(2014, 10, 1)) << recent
                                       << OptionalWindow({floor, local(2014, 10, 1), true});
    QTest::newRow("exactly one window above the floor")
        << OptionalTime(floor + 744h) << recent << OptionalWindow({floor, floor + 744h, true});
    // One second above the floor leaves the flag false, so another window is still needed for that
    // last second.
    QTest::newRow("one second more than a window")
        << OptionalTime(floor + 744h + 1s) << recent << OptionalWindow({floor + 1s, floor + 744h + 1s, false});
    // An end at or below the floor yields no window at all, whether it comes from the cursor or,
    // in the last row, from recentStart.
    QTest::newRow("at the floor: nothing left") << OptionalTime(floor) << recent << OptionalWindow();
    QTest::newRow("before the floor: nothing left") << OptionalTime(local(2010, 1, 1)) << recent << OptionalWindow();
    QTest::newRow("recent start below the floor") << OptionalTime() << floor - 1s << OptionalWindow();
}

void HealthKitSyncCursorsTest::historyWindow()
{
    QFETCH(OptionalTime, cursor);
    QFETCH(Timestamp, recentStart);
    QFETCH(OptionalWindow, expected);
    const OptionalWindow window = syncwindows::historyWindow(cursor, recentStart, syncwindows::historyFloor());
    // QCOMPARE returns from the test on a mismatch, so expected is only dereferenced below when
    // both sides hold a window.
    QCOMPARE(window.has_value(), expected.has_value());
    if (window) {
        QCOMPARE(window->start, expected->start);
        QCOMPARE(window->end, expected->end);
        QCOMPARE(window->completesFullResync, expected->completesFullResync);
    }
}

void HealthKitSyncCursorsTest::streamChoice_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("nextOffset");
    // A run takes at most streamsPerRun streams, which these rows expect to be 12, starting at the
    // offset and wrapping; nextOffset is (offset + taken) mod length: 0 + 12 = 12, and (12 + 12)
    // mod 13 = 11.
    QTest::newRow("13 from 0") << 13 << 0
                               << QStringList{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12"}
                               << 12;
    QTest::newRow("13 from 12 wraps") << 13 << 12
                                      << QStringList{"s13", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"}
                                      << 11;
    // With fewer streams than the limit all are taken; the offset 7 becomes 7 mod 5 = 2, so s3
    // leads and the next offset is (2 + 5) mod 5 = 2.
    QTest::newRow("5 from 7: all, offset kept modulo 5") << 5 << 7 << QStringList{"s3", "s4", "s5", "s1", "s2"} << 2;
    // Negative offsets wrap to the non-negative remainder: −1 becomes 12 for 13 streams, and −7
    // becomes 2 for 3 streams.
    QTest::newRow("negative offset") << 13 << -1
                                     << QStringList{"s13", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"}
                                     << 11;
    QTest::newRow("negative offset, short list") << 3 << -7 << QStringList{"s3", "s1", "s2"} << 2;
    // An empty list gives no streams and no next offset, which value_or turns into −1 for the
    // comparison.
    QTest::newRow("nothing incomplete") << 0 << 4 << QStringList{} << -1;
}

void HealthKitSyncCursorsTest::streamChoice()
{
    QFETCH(int, length);
    QFETCH(int, offset);
    QFETCH(QStringList, expected);
    QFETCH(int, nextOffset);
    QStringList incomplete;
    for (int i = 1; i <= length; ++i)
        incomplete << QStringLiteral("s%1").arg(i);
    const HistoryPassChoice choice = chooseHistoryStreams(incomplete, offset, syncwindows::streamsPerRun);
    QCOMPARE(choice.streams, expected);
    QCOMPARE(choice.nextOffset.value_or(-1), nextOffset);
}

void HealthKitSyncCursorsTest::settingsRoundTrip()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // The second user id u10 begins with u1, so the test checks that clearing u1's state leaves
    // alone the keys of a user whose id shares that prefix.
    HealthKitSyncSettings a(settings, QStringLiteral("u1"));
    HealthKitSyncSettings other(settings, QStringLiteral("u10"));
    const Timestamp at = local(2020, 6, 1, 8, 30);
    a.setCursor(QStringLiteral("workouts:v1"), at);
    a.setComplete(QStringLiteral("nutrition:v1"));
    a.setRoundRobin(5);
    other.setCursor(QStringLiteral("workouts:v1"), at);
    // The value is written straight through QSettings under u1's recent-priority key, bypassing
    // HealthKitSyncSettings.
    settings.setValue(HealthKitSyncSettings::recentPriorityKey(QStringLiteral("u1")), QStringLiteral("kein Datum"));
    QCOMPARE(a.cursor(QStringLiteral("workouts:v1")), OptionalTime(at));
    // A value that is not a date counts as absent.
    QVERIFY(!a.recentPriority());
    // incomplete keeps the given names that are not marked complete, in their given order.
    QCOMPARE(a.incomplete({QStringLiteral("workouts:v1"), QStringLiteral("nutrition:v1")}),
             QStringList{QStringLiteral("workouts:v1")});
    // removeStreamState clears the cursors and the round-robin offset, which then reads as 0.
    a.removeStreamState();
    QVERIFY(!a.cursor(QStringLiteral("workouts:v1")));
    QCOMPARE(a.roundRobin(), 0);
    QCOMPARE(other.cursor(QStringLiteral("workouts:v1")), OptionalTime(at));
}

void HealthKitSyncCursorsTest::streamKeysMoveOutOfTheSettingsFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    const QString prefix = HealthKitSyncSettings::streamPrefix(QStringLiteral("u1"));
    const Timestamp at = local(2020, 6, 1, 8, 30);
    const Timestamp later = local(2021, 2, 3, 4, 5);
    {
        // What an older version left in the settings file.
        QSettings old(file, QSettings::IniFormat);
        // Old-layout cursors are UTC QDateTime values under the stream prefix plus "cursor." and
        // the stream name; the enclosing scope destroys old so its values reach the file before
        // the next QSettings opens it.
        old.setValue(prefix + QStringLiteral("cursor.workouts:v1"), QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(), Qt::UTC));
        // An unparsable cursor and a complete flag of false must read as absent and incomplete
        // after the move.
        old.setValue(prefix + QStringLiteral("cursor.sleep:v1"), QStringLiteral("kein Datum"));
        old.setValue(prefix + QStringLiteral("complete.nutrition:v1"), true);
        old.setValue(prefix + QStringLiteral("complete.sleep:v1"), false);
        old.setValue(prefix + QStringLiteral("round-robin"), 7);
        old.setValue(prefix + QStringLiteral("migration-v1"), true);
        old.setValue(HealthKitSyncSettings::fullResyncKey(QStringLiteral("u1")), true);
        // An unrelated key shows that the move removes only stream keys.
        old.setValue(QStringLiteral("other"), 42);
    }
    // check runs on two separately built instances: one that reads the old keys, and one after a
    // restart that reads the moved values.
    const auto check = [&](const HealthKitSyncSettings &s) {
        QCOMPARE(s.cursor(QStringLiteral("workouts:v1")), OptionalTime(at));
        QVERIFY(!s.cursor(QStringLiteral("sleep:v1")));
        QVERIFY(s.isComplete(QStringLiteral("nutrition:v1")));
        QVERIFY(!s.isComplete(QStringLiteral("sleep:v1")));
        QCOMPARE(s.roundRobin(), 7);
        QVERIFY(s.migrated());
        QVERIFY(s.fullResyncPending());
    };
    {
        QSettings settings(file, QSettings::IniFormat);
        HealthKitSyncSettings s(settings, QStringLiteral("u1"));
        check(s);
        // steps:v1 is written after the move, so the prefix scan below also shows that new writes
        // do not land in the settings file.
        s.setCursor(QStringLiteral("steps:v1"), later);
        // The settings file keeps everything else and no stream key.
        QCOMPARE(settings.value(QStringLiteral("other")).toInt(), 42);
        for (const QString &key : settings.allKeys())
            QVERIFY2(!key.startsWith(prefix), qPrintable(key));
    }
    // A new start reads the moved values and the change of the last one.
    QSettings settings(file, QSettings::IniFormat);
    HealthKitSyncSettings s(settings, QStringLiteral("u1"));
    check(s);
    QCOMPARE(s.cursor(QStringLiteral("steps:v1")), OptionalTime(later));
    // A change reaches the file at the next turn of the event loop.
    s.setCursor(QStringLiteral("steps:v1"), at);
    // processEvents runs the pending write, so a separate QSettings opened next reads the new
    // cursor while s is still alive.
    QCoreApplication::processEvents();
    QSettings second(file, QSettings::IniFormat);
    QCOMPARE(HealthKitSyncSettings(second, QStringLiteral("u1")).cursor(QStringLiteral("steps:v1")), OptionalTime(at));
}

BREVARO_TEST_GUILESS_MAIN(HealthKitSyncCursorsTest)

} // namespace brevaro::test

#include "tst_healthkitsynccursors.moc"
