// The .ics folder calendar on libical: recurrences expanded inside the range and at its edges,
// zones from VTIMEZONE, the zone database and the system, availability, broken files skipped by
// name, each file within its own budget in the reader process, the folder setting; the desktop's
// scheme handlers.
#include "platform/calendar/IcsCalendarFile.h"
#include "platform/calendar/IcsFolderCalendar.h"
#include "platform/calendar/SchemeHandlers.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace brevaro {
using std::chrono::sys_seconds;

namespace {

sys_seconds at(const char *iso)
{
    // Parses an ISO text into whole seconds since the epoch through QDateTime. Every string in
    // this file ends in Z, so the result does not depend on the TZ set in initTestCase; a text
    // without an offset would be read in that zone instead.
    return sys_seconds(std::chrono::seconds(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch()));
}

QString text(sys_seconds time)
{
    // Renders in UTC so the strings end in Z and match the expected lists whatever the process
    // zone is. For example, 08:00 UTC on the range's first day prints as 2026-03-02T08:00:00Z.
    return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count(), Qt::UTC).toString(Qt::ISODate);
}

QStringList describe(std::vector<CalendarEvent> events)
{
    // Sorts a copy by start only, so the reader may return events in any order. std::sort is not
    // stable, so two events with the same start would come out in an unspecified order.
    std::sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) { return a.start < b.start; });
    QStringList lines;
    for (const CalendarEvent &event : events) {
        // Any availability other than free or tentative prints as busy, so busy is also the
        // fallback for a value this mapping does not name.
        const char *availability = event.availability == CalendarEventAvailability::free        ? "free"
                                   : event.availability == CalendarEventAvailability::tentative ? "tentative"
                                                                                                : "busy";
        // One line per event, as start, end and availability separated by single spaces; the data
        // rows compare these lines as whole strings.
        lines << text(event.start) + u' ' + text(event.end) + u' ' + QString::fromLatin1(availability);
    }
    return lines;
}

QByteArray vcalendar(const QByteArray &body)
{
    // Wraps the body in the smallest calendar header with CRLF line ends. The body must end with
    // its own CRLF, because END:VCALENDAR is appended directly after it.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\n" + body + "END:VCALENDAR\r\n";
}

QByteArray vevent(const QByteArray &lines, const QByteArray &uid = "e1")
{
    // Every event gets a UID, a DTSTAMP and a SUMMARY; the caller supplies the timing lines with
    // their CRLFs. The default UID "e1" is shared on purpose by rows with two events, so that a
    // RECURRENCE-ID override belongs to the first event's series.
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Zahnarzt\r\n" + lines + "END:VEVENT\r\n";
}

// The folder read by the reader program built beside the tests.
IcsFolderCalendar folderCalendar(const QString &folder, int readers = 1, IcsFolderCalendar::Limits limits = {})
{
    // BREVARO_CALENDAR_READER is the reader program's path, fixed at build time. readers sets how
    // many run side by side, and default Limits leave the reader's own budgets in place.
    return IcsFolderCalendar(folder, readers, limits, QStringLiteral(BREVARO_CALENDAR_READER));
}

// A file-defined zone whose offset is +02:00 both before and after its only change, so it has no
// summer time. For example, 10:00 in this zone is 08:00 UTC, a result that no system zone of the
// machine could produce.
const QByteArray customZone = "BEGIN:VTIMEZONE\r\nTZID:Custom/Plus2\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                              "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\nTZNAME:P2\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase first, so the
// zone set there holds for every test below.
class TestIcsFolderCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Floating times and all-day events are meant in the system's zone.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library reread TZ after the change. Without it, local-time conversions
        // in this process could keep the zone they had at start-up.
        tzset();
    }
    void occurrences_data();
    void occurrences();
    void simpleRulesAsLibicalExpandsThem_data();
    void simpleRulesAsLibicalExpandsThem();
    void droppedAndSkipped_data();
    void droppedAndSkipped();
    void brokenFilesAreSkippedByName();
    void eachFileHasItsOwnBudget();
    void readerMemoryIsLimited();
    void filesReadSideBySideAsOneByOne();
    void folderFromEnvironmentSettingOrDataFolder();
    void schemeHandlers_data();
    void schemeHandlers();
};

// Each row is a whole calendar text, a UTC range and the sorted lines describe() should produce;
// none of these rows may raise a problem.
void TestIcsFolderCalendar::occurrences_data()
{
    QTest::addColumn<QByteArray>("ics");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    // The default range covers four whole UTC days from midnight, and its end is exclusive for
    // starts, as the edge row shows.
    const QString from = QStringLiteral("2026-03-02T00:00:00Z");
    const QString to = QStringLiteral("2026-03-06T00:00:00Z");
    QTest::newRow("single in UTC") << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\n")) << from
                                   << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy"};
    // TRANSPARENT turns the event free, and DURATION replaces DTEND, so PT30M from 08:00 ends at
    // 08:30.
    QTest::newRow("transparent is free")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDURATION:PT30M\r\nTRANSP:TRANSPARENT\r\n")) << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T08:30:00Z free"};
    QTest::newRow("tentative") << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nSTATUS:TENTATIVE\r\n"))
                               << from << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z tentative"};
    // When TRANSPARENT and TENTATIVE come together, the expected result is free, so transparency
    // is checked before status.
    QTest::newRow("opaque tentative transparent wins")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nSTATUS:TENTATIVE\r\nTRANSP:TRANSPARENT\r\n"))
        << from << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z free"};
    QTest::newRow("confirmed is busy")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nSTATUS:CONFIRMED\r\n"))
        << from << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy"};
    // A cancelled meeting takes no time.
    QTest::newRow("cancelled is free")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nSTATUS:CANCELLED\r\n"))
        << from << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z free"};
    // The second VEVENT has the same UID and a RECURRENCE-ID matching the second daily start, so
    // it replaces that occurrence instead of adding one. Only the replaced occurrence becomes
    // free; the first and third stay busy.
    QTest::newRow("one cancelled instance is free")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n")
                    + vevent("RECURRENCE-ID:20260303T080000Z\r\nDTSTART:20260303T080000Z\r\nDTEND:20260303T090000Z\r\n"
                             "STATUS:CANCELLED\r\n"))
        << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy", "2026-03-03T08:00:00Z 2026-03-03T09:00:00Z free",
                       "2026-03-04T08:00:00Z 2026-03-04T09:00:00Z busy"};
    // RANGE=THISANDFUTURE carries the override's change to every later occurrence: the start moves
    // from 08:00 to 10:00, the length from one hour to 30 minutes, and the status becomes
    // tentative. So all four days from the second on show 10:00 to 10:30.
    QTest::newRow("an override for this and all later instances")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nRRULE:FREQ=DAILY;COUNT=4\r\n")
                    + vevent("RECURRENCE-ID;RANGE=THISANDFUTURE:20260303T080000Z\r\nDTSTART:20260303T100000Z\r\n"
                             "DTEND:20260303T103000Z\r\nSTATUS:TENTATIVE\r\n"))
        << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy",
                       "2026-03-03T10:00:00Z 2026-03-03T10:30:00Z tentative",
                       "2026-03-04T10:00:00Z 2026-03-04T10:30:00Z tentative",
                       "2026-03-05T10:00:00Z 2026-03-05T10:30:00Z tentative"};
    // An event that lies wholly after the range yields nothing and no problem.
    QTest::newRow("outside the range") << vcalendar(vevent("DTSTART:20260310T080000Z\r\nDTEND:20260310T090000Z\r\n"))
                                       << from << to << QStringList{};
    // The rule has no end, and its first start lies one day before the range. EXDATE removes the
    // third start only, leaving the second, fourth and fifth days.
    QTest::newRow("daily with an exception")
        << vcalendar(vevent("DTSTART:20260301T080000Z\r\nDTEND:20260301T090000Z\r\nRRULE:FREQ=DAILY\r\n"
                          "EXDATE:20260303T080000Z\r\n"))
        << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy", "2026-03-04T08:00:00Z 2026-03-04T09:00:00Z busy",
                       "2026-03-05T08:00:00Z 2026-03-05T09:00:00Z busy"};
    // A weekly rule on Tuesdays started six years earlier must yield only the one Tuesday inside
    // the range, not the years before it.
    QTest::newRow("weekly since years, only the range")
        << vcalendar(vevent("DTSTART:20200302T080000Z\r\nDTEND:20200302T090000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=TU\r\n"))
        << from << to << QStringList{"2026-03-03T08:00:00Z 2026-03-03T09:00:00Z busy"};
    // Five daily starts from the first of the previous month end on its fifth day, well before the
    // range, so the row expects nothing.
    QTest::newRow("count ended before the range")
        << vcalendar(vevent("DTSTART:20260201T080000Z\r\nDTEND:20260201T090000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"))
        << from << to << QStringList{};
    // UNTIL is inclusive: the start at exactly the UNTIL moment, 08:00 on the third day, is still
    // an occurrence.
    QTest::newRow("until inside the range")
        << vcalendar(vevent("DTSTART:20260301T080000Z\r\nDTEND:20260301T090000Z\r\nRRULE:FREQ=DAILY;UNTIL=20260303T080000Z\r\n"))
        << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy", "2026-03-03T08:00:00Z 2026-03-03T09:00:00Z busy"};
    // An RDATE start takes the event's own length, one hour from DTSTART to DTEND, so 12:00
    // becomes 12:00 to 13:00. The DTSTART occurrence lies before the range.
    QTest::newRow("extra date")
        << vcalendar(vevent("DTSTART:20260220T080000Z\r\nDTEND:20260220T090000Z\r\nRDATE:20260304T120000Z\r\n"))
        << from << to << QStringList{"2026-03-04T12:00:00Z 2026-03-04T13:00:00Z busy"};
    // A PERIOD carries its own end, so this occurrence lasts three hours rather than the event's
    // one hour.
    QTest::newRow("extra period")
        << vcalendar(vevent("DTSTART:20260220T080000Z\r\nDTEND:20260220T090000Z\r\n"
                          "RDATE;VALUE=PERIOD:20260304T120000Z/20260304T150000Z\r\n"))
        << from << to << QStringList{"2026-03-04T12:00:00Z 2026-03-04T15:00:00Z busy"};
    // At the range's edges: the night before reaches into the first day, the event that starts at
    // the range's end touches it (the busy merge drops it, the reader reports it).
    QTest::newRow("edges of the range")
        << vcalendar(vevent("DTSTART:20260301T230000Z\r\nDTEND:20260302T010000Z\r\nRRULE:FREQ=DAILY;COUNT=6\r\n"))
        << from << to
        << QStringList{"2026-03-01T23:00:00Z 2026-03-02T01:00:00Z busy", "2026-03-02T23:00:00Z 2026-03-03T01:00:00Z busy",
                       "2026-03-03T23:00:00Z 2026-03-04T01:00:00Z busy", "2026-03-04T23:00:00Z 2026-03-05T01:00:00Z busy",
                       "2026-03-05T23:00:00Z 2026-03-06T01:00:00Z busy"};
    // The TZID refers to the VTIMEZONE in the same file: 10:00 at +02:00 gives 08:00 UTC.
    QTest::newRow("zone of the file")
        << vcalendar(customZone + vevent("DTSTART;TZID=Custom/Plus2:20260302T100000\r\nDTEND;TZID=Custom/Plus2:20260302T110000\r\n"))
        << from << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy"};
    // Berlin is at +01:00 before its March change and at +02:00 after it. So 09:00 local is 08:00
    // UTC in the first week and 07:00 UTC in the next two.
    QTest::newRow("zone of the database across summer time")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20260323T090000\r\nDTEND;TZID=Europe/Berlin:20260323T100000\r\n"
                          "RRULE:FREQ=WEEKLY;COUNT=3\r\n"))
        << QStringLiteral("2026-03-20T00:00:00Z") << QStringLiteral("2026-04-10T00:00:00Z")
        << QStringList{"2026-03-23T08:00:00Z 2026-03-23T09:00:00Z busy", "2026-03-30T07:00:00Z 2026-03-30T08:00:00Z busy",
                       "2026-04-06T07:00:00Z 2026-04-06T08:00:00Z busy"};
    // A time without a zone is read in the TZ set in initTestCase, Berlin at +01:00 in March, so
    // 10:00 becomes 09:00 UTC.
    QTest::newRow("floating in the system zone")
        << vcalendar(vevent("DTSTART:20260302T100000\r\nDTEND:20260302T110000\r\n")) << from << to
        << QStringList{"2026-03-02T09:00:00Z 2026-03-02T10:00:00Z busy"};
    // DATE values become local midnights in the system zone, so the day starts at 23:00 UTC the
    // evening before. The exclusive DTEND on the next date gives exactly 24 hours.
    QTest::newRow("all day in the system zone")
        << vcalendar(vevent("DTSTART;VALUE=DATE:20260303\r\nDTEND;VALUE=DATE:20260304\r\n")) << from << to
        << QStringList{"2026-03-02T23:00:00Z 2026-03-03T23:00:00Z busy"};
    // Text, people and bookkeeping are not read: a folded description or a broken stamp changes nothing.
    QTest::newRow("descriptive properties are not read")
        << vcalendar("BEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:kaputt\r\nDESCRIPTION:Zeile eins\r\n DTSTART:20260303T080000Z\r\n"
                     "X-ALT-DESC;FMTTYPE=text/html:<b>Zahnarzt</b>\r\nattendee;CN=Erika:mailto:erika@example.org\r\n"
                     "DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nEND:VEVENT\r\n")
        << from << to << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy"};
    // The override moves the second day's occurrence from 08:00 to 15:00; the row expects two
    // events, not three, so the original slot is gone.
    QTest::newRow("a moved instance")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nRRULE:FREQ=DAILY;COUNT=2\r\n")
                    + vevent("RECURRENCE-ID:20260303T080000Z\r\nDTSTART:20260303T150000Z\r\nDTEND:20260303T160000Z\r\n"))
        << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy", "2026-03-03T15:00:00Z 2026-03-03T16:00:00Z busy"};
    // Calendar programs write UNTIL as the UTC time of the last start, or of a moment after it: east
    // of UTC the last start is kept, west of it none later is added (05:00 in New York on 4 January).
    QTest::newRow("zoned until east of UTC")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20270101T080000\r\nDURATION:PT1H\r\n"
                          "RRULE:FREQ=DAILY;UNTIL=20270103T070000Z\r\n"))
        << QStringLiteral("2026-12-31T00:00:00Z") << QStringLiteral("2027-01-06T00:00:00Z")
        << QStringList{"2027-01-01T07:00:00Z 2027-01-01T08:00:00Z busy", "2027-01-02T07:00:00Z 2027-01-02T08:00:00Z busy",
                       "2027-01-03T07:00:00Z 2027-01-03T08:00:00Z busy"};
    // New York is at -05:00 in January, so 08:00 local is 13:00 UTC. UNTIL at 10:00 UTC on the
    // fourth day is 05:00 local, before that day's 08:00 start, so only three occurrences remain.
    QTest::newRow("zoned until west of UTC")
        << vcalendar(vevent("DTSTART;TZID=America/New_York:20270101T080000\r\nDURATION:PT1H\r\n"
                          "RRULE:FREQ=DAILY;UNTIL=20270104T100000Z\r\n"))
        << QStringLiteral("2026-12-31T00:00:00Z") << QStringLiteral("2027-01-06T00:00:00Z")
        << QStringList{"2027-01-01T13:00:00Z 2027-01-01T14:00:00Z busy", "2027-01-02T13:00:00Z 2027-01-02T14:00:00Z busy",
                       "2027-01-03T13:00:00Z 2027-01-03T14:00:00Z busy"};
    // A time the clock skips counts with the offset before the skip, one it shows twice as the first.
    QTest::newRow("time in the skipped hour")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20270328T021000\r\nDURATION:PT30M\r\n"))
        << QStringLiteral("2027-03-27T00:00:00Z") << QStringLiteral("2027-03-30T00:00:00Z")
        << QStringList{"2027-03-28T01:10:00Z 2027-03-28T01:40:00Z busy"};
    // 02:10 happens twice when Berlin goes from +02:00 to +01:00. The first pass, at +02:00, gives
    // 00:10 UTC, one hour earlier than the second pass would.
    QTest::newRow("time in the repeated hour")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20271031T021000\r\nDURATION:PT30M\r\n"))
        << QStringLiteral("2027-10-30T00:00:00Z") << QStringLiteral("2027-11-02T00:00:00Z")
        << QStringList{"2027-10-31T00:10:00Z 2027-10-31T00:40:00Z busy"};
    // The middle start, 02:30, falls into the skipped hour and uses the +01:00 offset from before
    // the skip, giving 01:30 UTC like the week before. The week after, at +02:00, gives 00:30 UTC.
    QTest::newRow("weekly through the skipped hour")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20270321T023000\r\nDURATION:PT30M\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"))
        << QStringLiteral("2027-03-20T00:00:00Z") << QStringLiteral("2027-04-10T00:00:00Z")
        << QStringList{"2027-03-21T01:30:00Z 2027-03-21T02:00:00Z busy", "2027-03-28T01:30:00Z 2027-03-28T02:00:00Z busy",
                       "2027-04-04T00:30:00Z 2027-04-04T01:00:00Z busy"};
    // Havana changes its clocks at midnight.
    QTest::newRow("Havana, in the skipped midnight hour")
        << vcalendar(vevent("DTSTART;TZID=America/Havana:20270314T003000\r\nDURATION:PT1H\r\n"))
        << QStringLiteral("2027-03-14T05:00:00Z") << QStringLiteral("2027-03-16T00:00:00Z")
        << QStringList{"2027-03-14T05:30:00Z 2027-03-14T06:30:00Z busy"};
    // Local midnight does not exist on the change day, so it counts at -05:00, which is 05:00 UTC
    // and equal to the range's start. The end, 02:00 at -04:00, is 06:00 UTC, so the event lasts
    // one hour, not two.
    QTest::newRow("Havana, midnight skipped at the range's start")
        << vcalendar(vevent("DTSTART;TZID=America/Havana:20270314T000000\r\nDTEND;TZID=America/Havana:20270314T020000\r\n"))
        << QStringLiteral("2027-03-14T05:00:00Z") << QStringLiteral("2027-03-16T00:00:00Z")
        << QStringList{"2027-03-14T05:00:00Z 2027-03-14T06:00:00Z busy"};
    // 00:30 happens twice when Havana goes back from -04:00 to -05:00; the first pass, at -04:00,
    // gives 04:30 UTC.
    QTest::newRow("Havana, in the repeated midnight hour")
        << vcalendar(vevent("DTSTART;TZID=America/Havana:20271107T003000\r\nDURATION:PT1H\r\n"))
        << QStringLiteral("2027-11-06T00:00:00Z") << QStringLiteral("2027-11-09T00:00:00Z")
        << QStringList{"2027-11-07T04:30:00Z 2027-11-07T05:30:00Z busy"};
    // Days of a duration are days of the calendar: 23 hours in spring, 25 in autumn.
    QTest::newRow("a day's duration across the spring change")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20270327T120000\r\nDURATION:P1D\r\n"))
        << QStringLiteral("2027-03-26T00:00:00Z") << QStringLiteral("2027-03-30T00:00:00Z")
        << QStringList{"2027-03-27T11:00:00Z 2027-03-28T10:00:00Z busy"};
    // 12:00 at +02:00 is 10:00 UTC. One calendar day later, 12:00 at +01:00 is 11:00 UTC, and the
    // extra 30 minutes give 11:30 UTC, so the span is 25.5 hours.
    QTest::newRow("a day's duration across the autumn change")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20271030T120000\r\nDURATION:P1DT30M\r\n"))
        << QStringLiteral("2027-10-29T00:00:00Z") << QStringLiteral("2027-11-02T00:00:00Z")
        << QStringList{"2027-10-30T10:00:00Z 2027-10-31T11:30:00Z busy"};
    // The RDATE period's P1D is also a calendar day: 12:00 at +01:00 is 11:00 UTC, and the next
    // day's 12:00 at +02:00 is 10:00 UTC, 23 hours later. The weekly DTSTART lies a week before
    // the range.
    QTest::newRow("an extra period of a day across the spring change")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20270320T120000\r\nDURATION:PT1H\r\n"
                          "RDATE;VALUE=PERIOD;TZID=Europe/Berlin:20270327T120000/P1D\r\n"))
        << QStringLiteral("2027-03-26T00:00:00Z") << QStringLiteral("2027-03-30T00:00:00Z")
        << QStringList{"2027-03-27T11:00:00Z 2027-03-28T10:00:00Z busy"};
    // BYWEEKNO=1 picks ISO week 1 of each year. The following year starts on a Friday, so its week
    // 1 begins on the Monday after, and Monday and Wednesday at 09:00 (+01:00) give 08:00 UTC.
    QTest::newRow("week numbers, years after the start")
        << vcalendar(vevent("DTSTART;TZID=Europe/Berlin:20200101T090000\r\nDURATION:PT1H\r\n"
                          "RRULE:FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO,WE\r\n"))
        << QStringLiteral("2026-12-20T00:00:00Z") << QStringLiteral("2027-01-10T00:00:00Z")
        << QStringList{"2027-01-04T08:00:00Z 2027-01-04T09:00:00Z busy", "2027-01-06T08:00:00Z 2027-01-06T09:00:00Z busy"};
    // Occurrences of one kind that touch are condensed while they are read.
    QTest::newRow("many touching occurrences as one")
        << vcalendar(vevent("DTSTART:20260302T000000Z\r\nDURATION:PT1M\r\nRRULE:FREQ=MINUTELY;COUNT=5000\r\n"))
        << from << to << QStringList{"2026-03-02T00:00:00Z 2026-03-05T11:20:00Z busy"};
    // Property names in iCalendar are case-insensitive, so a lower-case recurrence-id must still
    // be matched to the series.
    QTest::newRow("a moved instance in lower case")
        << vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\nRRULE:FREQ=DAILY;COUNT=2\r\n")
                    + vevent("recurrence-id:20260303T080000Z\r\nDTSTART:20260303T150000Z\r\nDTEND:20260303T160000Z\r\n"))
        << from << to
        << QStringList{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy", "2026-03-03T15:00:00Z 2026-03-03T16:00:00Z busy"};
}

// Reads the text directly, without a folder or reader process. The name given is the one that
// would appear in problem messages; each row expects none.
void TestIcsFolderCalendar::occurrences()
{
    QFETCH(QByteArray, ics);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    CalendarEventQuery query;
    // The range strings are converted to Latin-1 because at() takes a C string.
    IcsCalendarFile::readText(ics, QStringLiteral("test.ics"), at(from.toLatin1().constData()),
                              at(to.toLatin1().constData()), query);
    QCOMPARE(query.problems, QStringList{});
    QCOMPARE(describe(query.events), expected);
}

// Daily and weekly rules without COUNT or UNTIL are counted out by the reader itself, other rules
// without COUNT start at the range (libical's fast-forward); with a COUNT that never ends inside the
// range, the same rule goes through libical's iterator from its start.
void TestIcsFolderCalendar::simpleRulesAsLibicalExpandsThem_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("rule");
    QTest::newRow("daily for years across summer time")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20230306T080000\r\nDURATION:PT45M\r\n") << QByteArray("FREQ=DAILY");
    QTest::newRow("every third day in UTC")
        << QByteArray("DTSTART:20251120T233000Z\r\nDTEND:20251121T003000Z\r\n") << QByteArray("FREQ=DAILY;INTERVAL=3");
    QTest::newRow("late evening in Berlin")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20260110T233000\r\nDURATION:PT1H\r\n") << QByteArray("FREQ=DAILY");
    QTest::newRow("daily from inside the range")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20260320T120000\r\nDURATION:PT1H\r\n") << QByteArray("FREQ=DAILY");
    QTest::newRow("daily from after the range")
        << QByteArray("DTSTART:20260601T120000Z\r\nDURATION:PT1H\r\n") << QByteArray("FREQ=DAILY");
    // Floating times are read in the system zone, so the weekly start moves by one hour in UTC
    // when Berlin changes to summer time inside the range.
    QTest::newRow("weekly, floating") << QByteArray("DTSTART:20200304T170000\r\nDTEND:20200304T180000\r\n")
                                      << QByteArray("FREQ=WEEKLY");
    QTest::newRow("weekly on two days")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20230306T093000\r\nDURATION:PT45M\r\n")
        << QByteArray("FREQ=WEEKLY;BYDAY=MO,TH");
    QTest::newRow("weekly on two days, started on neither")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20230308T093000\r\nDURATION:PT45M\r\n")
        << QByteArray("FREQ=WEEKLY;BYDAY=MO,TH");
    // With INTERVAL=2, WKST decides which weeks count as every second week; with weeks from
    // Sunday, the Sunday belongs to the week that follows it in a Monday-based count.
    QTest::newRow("fortnightly, weeks from Sunday")
        << QByteArray("DTSTART;TZID=America/New_York:20250916T070000\r\nDURATION:PT2H\r\n")
        << QByteArray("FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=TU,FR,SU");
    QTest::newRow("fortnightly, weeks from Monday")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20251001T180000\r\nDURATION:PT1H\r\n")
        << QByteArray("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE");
    QTest::newRow("weekend, days in any order")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20240106T100000\r\nDURATION:PT3H\r\n")
        << QByteArray("FREQ=WEEKLY;BYDAY=SU,SA");
    QTest::newRow("all day every third week")
        << QByteArray("DTSTART;VALUE=DATE:20250101\r\nDTEND;VALUE=DATE:20250103\r\n") << QByteArray("FREQ=WEEKLY;INTERVAL=3");
    // The event has no DTEND and an EXDATE inside the range, so both paths must drop the same
    // single day.
    QTest::newRow("all day daily without one day")
        << QByteArray("DTSTART;VALUE=DATE:20260201\r\nEXDATE;VALUE=DATE:20260310\r\n") << QByteArray("FREQ=DAILY");
    // The forms that start at the range.
    QTest::newRow("every seven hours, not fast-forwarded")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20260115T101500\r\nDURATION:PT30M\r\n") << QByteArray("FREQ=HOURLY;INTERVAL=7");
    QTest::newRow("hourly in office hours")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20260115T080000\r\nDURATION:PT30M\r\n")
        << QByteArray("FREQ=HOURLY;BYHOUR=8,9,10,11,12,13,14,15,16");
    QTest::newRow("every third day at two hours")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20230306T090000\r\nDURATION:PT30M\r\n")
        << QByteArray("FREQ=DAILY;INTERVAL=3;BYHOUR=9,14");
    QTest::newRow("daily at two hours")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20230306T090000\r\nDURATION:PT30M\r\n") << QByteArray("FREQ=DAILY;BYHOUR=9,14");
    QTest::newRow("weekly on a weekday in some months")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20230306T093000\r\nDURATION:PT45M\r\n")
        << QByteArray("FREQ=WEEKLY;BYDAY=MO;BYMONTH=3,4");
    QTest::newRow("monthly on a day")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20200115T180000\r\nDURATION:PT1H\r\n") << QByteArray("FREQ=MONTHLY");
    // Months without a 31st produce no occurrence, since iCalendar ignores dates that do not
    // exist, so February and April are skipped.
    QTest::newRow("monthly on the 31st")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20200131T180000\r\nDURATION:PT1H\r\n") << QByteArray("FREQ=MONTHLY");
    // -1 counts from the end, so each month yields its first and its last day.
    QTest::newRow("monthly on two days")
        << QByteArray("DTSTART:20200101T070000Z\r\nDURATION:PT1H\r\n") << QByteArray("FREQ=MONTHLY;BYMONTHDAY=1,-1");
    QTest::newRow("monthly on the last Friday")
        << QByteArray("DTSTART;TZID=America/New_York:20200131T170000\r\nDURATION:PT1H\r\n")
        << QByteArray("FREQ=MONTHLY;BYDAY=-1FR");
    QTest::newRow("every second month on the second Tuesday")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20200114T100000\r\nDURATION:PT1H\r\n")
        << QByteArray("FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU");
    QTest::newRow("yearly")
        << QByteArray("DTSTART;VALUE=DATE:20100315\r\n") << QByteArray("FREQ=YEARLY");
    QTest::newRow("yearly on Tuesdays in March")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20150303T100000\r\nDURATION:PT1H\r\n")
        << QByteArray("FREQ=YEARLY;BYMONTH=3;BYDAY=TU");
    QTest::newRow("yearly on days of the year")
        << QByteArray("DTSTART;TZID=Europe/Berlin:20150311T100000\r\nDURATION:PT1H\r\n")
        << QByteArray("FREQ=YEARLY;BYYEARDAY=70,100");
}

void TestIcsFolderCalendar::simpleRulesAsLibicalExpandsThem()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, rule);
    // Reads one event with the given rule over a fixed eight-week range and returns the whole
    // query, problems included.
    const auto read = [&](const QByteArray &ruleLine) {
        CalendarEventQuery query;
        IcsCalendarFile::readText(vcalendar(vevent(lines + "RRULE:" + ruleLine + "\r\n")), QStringLiteral("test.ics"),
                                  at("2026-03-02T00:00:00Z"), at("2026-04-27T00:00:00Z"), query);
        return query;
    };
    const CalendarEventQuery counted = read(rule);
    // Adding COUNT sends the same rule down the iterator path. For the results to match, the count
    // must still be running at the range's end; for example, nine hourly starts a day from
    // mid-January use up 5000 only after about 555 days.
    const CalendarEventQuery iterated = read(rule + ";COUNT=5000");
    QCOMPARE(counted.problems, QStringList{});
    QCOMPARE(iterated.problems, QStringList{});
    // Comparing the described lists checks starts, ends and availability together, not just the
    // number of occurrences.
    QCOMPARE(describe(counted.events), describe(iterated.events));
}

// An event with a date that does not exist is dropped, and a file built to cost minutes is skipped
// once it used up its share; each is named, the rest of the file or folder still counts.
void TestIcsFolderCalendar::droppedAndSkipped_data()
{
    QTest::addColumn<QByteArray>("ics");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("problem");

    // The kept event has its own UID so the dropped event does not count as its override; each row
    // expects it to survive.
    const QByteArray kept = vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\n", "kept");
    const QStringList keptEvent{"2026-03-02T08:00:00Z 2026-03-02T09:00:00Z busy"};
    const QString impossible = QStringLiteral("Die Kalenderdatei „test.ics“ enthält einen Termin mit einem Datum, das "
                                              "es nicht gibt; er wurde übersprungen.");
    QTest::newRow("day 32") << vcalendar(kept + vevent("DTSTART;TZID=Europe/Berlin:20260232T100000\r\nDURATION:PT1H\r\n"))
                            << keptEvent << impossible;
    QTest::newRow("month 13") << vcalendar(kept + vevent("DTSTART:20261303T080000Z\r\nDURATION:PT1H\r\n")) << keptEvent
                              << impossible;
    QTest::newRow("hour 25") << vcalendar(kept + vevent("DTSTART:20260302T250000Z\r\nDURATION:PT1H\r\n")) << keptEvent
                             << impossible;
    QTest::newRow("30 February as the end")
        << vcalendar(kept + vevent("DTSTART;VALUE=DATE:20260228\r\nDTEND;VALUE=DATE:20260230\r\n")) << keptEvent
        << impossible;
    // The DTSTART is valid, but the impossible EXDATE still drops the whole daily event: only the
    // kept event is expected.
    QTest::newRow("an impossible exception")
        << vcalendar(kept + vevent("DTSTART:20260303T080000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n"
                                   "EXDATE:20260332T080000Z\r\n"))
        << keptEvent << impossible;

    const QString tooMuch = QStringLiteral("Die Kalenderdatei „test.ics“ enthält mehr Termine, als sich lesen lassen, "
                                           "und wurde übersprungen.");
    QByteArray everySecond;
    QByteArray rules;
    QByteArray hugeCounts;
    for (int i = 0; i < 20; ++i) {
        // Twenty separate events, each starting every second from January with no end; across the
        // 56 days of the range each would give 4,838,400 occurrences.
        everySecond += vevent("DTSTART:20260101T000000Z\r\nDURATION:PT1S\r\nRRULE:FREQ=SECONDLY\r\n", QByteArray::number(i));
        // Collects twenty RRULE lines for a single event, each firing once a minute at its own
        // second.
        rules += "RRULE:FREQ=SECONDLY;BYSECOND=" + QByteArray::number(i) + "\r\n";
        // Each event starts in 1970 with a count of two billion, which still fits in a 32-bit int.
        // Reaching the range means stepping through decades of minutes first, about 29 million
        // steps per event.
        hugeCounts += vevent("DTSTART:19700101T000000Z\r\nDURATION:PT1S\r\nRRULE:FREQ=MINUTELY;COUNT=2000000000\r\n",
                             QByteArray::number(i));
    }
    // Skipping removes the whole file, so no events are expected at all, only the one problem.
    QTest::newRow("events every second") << vcalendar(everySecond) << QStringList{} << tooMuch;
    QTest::newRow("one event, many rules")
        << vcalendar(vevent("DTSTART:20260101T000000Z\r\nDURATION:PT1S\r\n" + rules)) << QStringList{} << tooMuch;
    QTest::newRow("rules of two billion steps") << vcalendar(hugeCounts) << QStringList{} << tooMuch;
}

// Each row expects exactly one problem, while the other event in the same text may still be
// reported.
void TestIcsFolderCalendar::droppedAndSkipped()
{
    QFETCH(QByteArray, ics);
    QFETCH(QStringList, expected);
    QFETCH(QString, problem);
    CalendarEventQuery query;
    IcsCalendarFile::readText(ics, QStringLiteral("test.ics"), at("2026-03-02T00:00:00Z"), at("2026-04-27T00:00:00Z"),
                              query);
    QCOMPARE(query.problems, QStringList{problem});
    QCOMPARE(describe(query.events), expected);
}

void TestIcsFolderCalendar::brokenFilesAreSkippedByName()
{
    QTemporaryDir dir;
    // Creates any subfolders first, so files can be placed below work/ and home/ to check that
    // nested folders are read as well.
    const auto write = [&](const QString &name, const QByteArray &content) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("work/a.ics"), vcalendar(vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\n")));
    // Text that is not a calendar at all makes the file fail as a whole and be named.
    write(QStringLiteral("broken.ics"), "das ist kein Kalender");
    // An event without DTSTART marks the whole file as broken rather than dropping one event, as
    // the expected message shows.
    write(QStringLiteral("no-start.ics"), vcalendar(vevent("DTEND:20260302T090000Z\r\n")));
    // Only .ics names are read; this file starts like a calendar but must raise no problem.
    write(QStringLiteral("notes.txt"), "BEGIN:VCALENDAR");
    // The upper-case .ICS extension still counts as a calendar file.
    write(QStringLiteral("home/b.ICS"), vcalendar(vevent("DTSTART:20260303T080000Z\r\nDTEND:20260303T090000Z\r\n")));
    const IcsFolderCalendar calendarFolder = folderCalendar(dir.path());
    const CalendarEventQuery query = calendarFolder.events(at("2026-03-02T00:00:00Z"), at("2026-03-06T00:00:00Z"));
    // Both broken files appear in name order, and the non-calendar notes.txt is not among them.
    QCOMPARE(query.problems,
             (QStringList{QStringLiteral("Die Kalenderdatei „broken.ics“ ist fehlerhaft und wurde übersprungen."),
                          QStringLiteral("Die Kalenderdatei „no-start.ics“ ist fehlerhaft und wurde übersprungen.")}));
    // One event each from work/a.ics and home/b.ICS.
    QCOMPARE(query.events.size(), 2u);

    // A folder that does not exist is an empty calendar.
    const IcsFolderCalendar missing = folderCalendar(dir.filePath(QStringLiteral("nowhere")));
    // A missing folder yields no events; the test checks only the event list here.
    QVERIFY(missing.events(at("2026-03-02T00:00:00Z"), at("2026-03-06T00:00:00Z")).events.empty());
}

// Each file has a budget of its own: one that uses up its share is skipped, the files after it are
// read in full (a shared budget once left them unread).
void TestIcsFolderCalendar::eachFileHasItsOwnBudget()
{
    QTemporaryDir dir;
    // The file name also serves as the UID, so every file holds a separate series.
    const auto write = [&](const char *name, int count) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Occurrences a minute apart, each file its own.
        file.write(vcalendar(vevent("DTSTART:20260302T000000Z\r\nDURATION:PT30S\r\nRRULE:FREQ=MINUTELY;COUNT="
                                        + QByteArray::number(count) + "\r\n",
                                    name)));
    };
    write("a.ics", 3'000);
    write("b-crafted.ics", 9'000);
    write("c.ics", 3'000);
    write("d.ics", 3'000);
    IcsFolderCalendar::Limits limits;
    // With 4,000 occurrences allowed per file, the 3,000 in a, c and d fit, while b's 9,000 exceed
    // the budget.
    limits.fileOccurrences = 4'000;
    const CalendarEventQuery query
        = folderCalendar(dir.path(), 1, limits).events(at("2026-03-02T00:00:00Z"), at("2026-04-27T00:00:00Z"));
    QCOMPARE(query.problems, QStringList{QStringLiteral("Die Kalenderdatei „b-crafted.ics“ enthält mehr Termine, als "
                                                        "sich lesen lassen, und wurde übersprungen.")});
    // Three files of 3,000 each give 9,000; b contributes none.
    QCOMPARE(query.events.size(), 9'000u);
    // A skipped file is reported as a problem, not as a failure of the whole query.
    QCOMPARE(query.failure, QString());
}

// A file that needs more memory than the reader process may use is skipped by name; the reader
// process that follows reads the rest.
void TestIcsFolderCalendar::readerMemoryIsLimited()
{
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("a-big.ics")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QByteArray events;
    // 100,000 events, each with its own UID, make the text far larger than the other file.
    for (int i = 0; i < 100'000; ++i)
        events += vevent("DTSTART:20260302T080000Z\r\nDTEND:20260302T090000Z\r\n", QByteArray::number(i));
    big.write(vcalendar(events));
    big.close();
    QFile ordinary(dir.filePath(QStringLiteral("b.ics")));
    QVERIFY(ordinary.open(QIODevice::WriteOnly));
    ordinary.write(vcalendar(vevent("DTSTART:20260303T080000Z\r\nDTEND:20260303T090000Z\r\n")));
    ordinary.close();
    IcsFolderCalendar::Limits limits;
    // 96 MiB, that is 100,663,296 bytes, for the reader process.
    limits.readerMemory = 96 * 1024 * 1024;
    const CalendarEventQuery query
        = folderCalendar(dir.path(), 1, limits).events(at("2026-03-02T00:00:00Z"), at("2026-03-06T00:00:00Z"));
    // Exactly one problem is expected; the message is only checked for the file name, so its
    // wording may change.
    QCOMPARE(query.problems.size(), 1);
    QVERIFY2(query.problems.front().contains(QStringLiteral("„a-big.ics“")), qPrintable(query.problems.front()));
    // The ordinary file, named after a-big.ics, is still read.
    QCOMPARE(describe(query.events), QStringList{"2026-03-03T08:00:00Z 2026-03-03T09:00:00Z busy"});
}

// Many files with their own zones, rules and faults: read by four threads as by one, in name order.
void TestIcsFolderCalendar::filesReadSideBySideAsOneByOne()
{
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i) {
        // Names are zero-padded to two digits, so name order matches number order (file-09 before
        // file-10).
        QFile file(dir.filePath(QStringLiteral("file-%1.ics").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Days cycle through the range's four days and the zones cycle through three offsets, so
        // the files differ in zone and position.
        const QByteArray day = QByteArray::number(2 + i % 4);
        const QByteArray zone = i % 3 == 0 ? "Europe/Berlin" : i % 3 == 1 ? "America/New_York" : "Asia/Tokyo";
        // The start hour is the last digit of i, written as 0 plus that digit, so 00:00 to 09:00
        // local. Some Tokyo singles on the first day land before the range; for example, 08:00 at
        // +09:00 is 23:00 UTC the day before.
        QByteArray events = vevent("DTSTART;TZID=" + zone + ":2026030" + day + "T0" + QByteArray::number(i % 10)
                                       + "0000\r\nDURATION:PT30M\r\n",
                                   "single-" + QByteArray::number(i));
        // Every fifth file adds an endless daily series that began two years earlier.
        if (i % 5 == 0)
            events += vevent("DTSTART;TZID=" + zone + ":20240101T120000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n",
                             "daily-" + QByteArray::number(i));
        // Every seventh file adds the file-defined zone and a counted weekly series.
        if (i % 7 == 0)
            events += customZone + vevent("DTSTART;TZID=Custom/Plus2:20260303T100000\r\nDURATION:PT1H\r\n"
                                          "RRULE:FREQ=WEEKLY;COUNT=30\r\n",
                                          "weekly-" + QByteArray::number(i));
        // Files 0, 11, 22, 33, 44 and 55 are not calendars, which gives the six problems checked
        // below.
        file.write(i % 11 == 0 ? QByteArray("kein Kalender") : vcalendar(events));
    }
    const auto read = [&](int readers) {
        return folderCalendar(dir.path(), readers).events(at("2026-03-02T00:00:00Z"), at("2026-03-06T00:00:00Z"));
    };
    const CalendarEventQuery alone = read(1);
    QCOMPARE(alone.problems.size(), 6);
    // The bound is loose, because some singles fall outside the range while daily series add about
    // four occurrences each.
    QVERIFY(alone.events.size() > 90);
    // Several rounds with four readers, because a mistake in ordering threads might show up only
    // in some runs.
    for (int round = 0; round < 5; ++round) {
        const CalendarEventQuery together = read(4);
        QCOMPARE(together.problems, alone.problems);
        // Compares the event vectors directly, order included, so results must be merged in file
        // name order whichever reader finishes first.
        QVERIFY(together.events == alone.events);
    }
}

// The folder comes from the environment first, then from the setting, then from a default below
// the data folder.
void TestIcsFolderCalendar::folderFromEnvironmentSettingOrDataFolder()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // Clears the variable first so that the test's own environment does not decide the result.
    qunsetenv(IcsFolderCalendar::folderEnvironmentVariable);
    QVERIFY(IcsFolderCalendar::configuredFolder(settings).endsWith(QStringLiteral("/calendars")));
    settings.setValue(QLatin1String(IcsFolderCalendar::folderSettingsKey), QStringLiteral("/srv/kalender"));
    QCOMPARE(IcsFolderCalendar::configuredFolder(settings), QStringLiteral("/srv/kalender"));
    qputenv(IcsFolderCalendar::folderEnvironmentVariable, "/tmp/vdir");
    QCOMPARE(IcsFolderCalendar::configuredFolder(settings), QStringLiteral("/tmp/vdir"));
    // Clears it again so that later tests do not inherit the folder.
    qunsetenv(IcsFolderCalendar::folderEnvironmentVariable);
}

// Each row writes at most one file into a temporary XDG tree and states whether webcal should
// count as handled.
void TestIcsFolderCalendar::schemeHandlers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("webcal");

    // An empty file name writes nothing, so no handler exists anywhere.
    QTest::newRow("nothing registered") << QString() << QByteArray() << false;
    QTest::newRow("default application") << QStringLiteral("config/mimeapps.list")
                                         << QByteArray("[Default Applications]\nx-scheme-handler/webcal=kal.desktop\n")
                                         << true;
    QTest::newRow("other scheme only") << QStringLiteral("config/mimeapps.list")
                                       << QByteArray("[Default Applications]\nx-scheme-handler/https=web.desktop\n")
                                       << false;
    // An entry under Removed Associations must not count as a handler.
    QTest::newRow("removed is not added") << QStringLiteral("config/mimeapps.list")
                                          << QByteArray("[Removed Associations]\nx-scheme-handler/webcal=kal.desktop\n")
                                          << false;
    // A desktop entry that lists the scheme in MimeType counts, even without a default
    // association.
    QTest::newRow("desktop entry") << QStringLiteral("data/applications/kal.desktop")
                                   << QByteArray("[Desktop Entry]\nName=Kalender\nMimeType=text/calendar;x-scheme-handler/webcal;\n")
                                   << true;
    // The cache in the applications folder counts as well.
    QTest::newRow("mime cache") << QStringLiteral("data/applications/mimeinfo.cache")
                                << QByteArray("[MIME Cache]\nx-scheme-handler/webcal=kal.desktop;\n") << true;
}

void TestIcsFolderCalendar::schemeHandlers()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, webcal);
    QTemporaryDir dir;
    // All four XDG paths point into the temporary folder, so the user's real desktop settings are
    // not consulted.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("etc")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toUtf8());
    // The data-driven row without a file leaves the tree empty.
    if (!file.isEmpty()) {
        QDir().mkpath(QFileInfo(dir.filePath(file)).absolutePath());
        QFile out(dir.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    QCOMPARE(hasSchemeHandler(QStringLiteral("webcal")), webcal);
    // A webcal entry must not answer for webcals, so the scheme name has to match in full, not as
    // a prefix.
    QVERIFY(!hasSchemeHandler(QStringLiteral("webcals")));
    // An empty scheme never counts as handled.
    QVERIFY(!hasSchemeHandler(QString()));
}

BREVARO_TEST_GUILESS_MAIN(TestIcsFolderCalendar)

} // namespace brevaro

#include "tst_icsfoldercalendar.moc"
