// The busy-time upload read from a folder of .ics files through the reader processes: a crafted file
// beside an ordinary event costs only itself (each crafted form of the field reports a row), a read
// that failed as a whole uploads nothing, one read at a time, and the feature ends a read of a
// crafted file at once when it goes (as the app does when it quits).
#include "TrainingFixture.h"

#include "platform/calendar/IcsFolderCalendar.h"
#include "support/Literals.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace brevaro::test {

namespace {

const QString busyPath = u"api/v1/calendar/busy"_s;
const QString notSent = u"Belegte Kalenderzeiten nicht gesendet, auf dem Server bleiben die zuletzt gesendeten: "_s;

QByteArray calendarFile(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\n" + body + "END:VCALENDAR\r\n";
}

QByteArray calendarEvent(const QByteArray &lines, const QByteArray &uid)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Termin\r\n" + lines + "END:VEVENT\r\n";
}

// Tomorrow 10–11 in Berlin, by the fixture's clock (5 March 2026).
QByteArray ordinaryCalendar()
{
    return calendarFile(calendarEvent("DTSTART;TZID=Europe/Berlin:20260306T100000\r\n"
                                      "DTEND;TZID=Europe/Berlin:20260306T110000\r\n",
                                      "ordinary"));
}

QByteArray neverMatching(const QByteArray &frequency)
{
    return calendarFile(calendarEvent("DTSTART;TZID=Europe/Berlin:20260305T120000\r\n"
                                      "DTEND;TZID=Europe/Berlin:20260305T130000\r\nRRULE:FREQ="
                                          + frequency + ";BYMONTH=2;BYMONTHDAY=30\r\n",
                                      "crafted"));
}

// A zone that changes its (same) offset every minute since 1970, and one event in it.
QByteArray minuteZone()
{
    return calendarFile("BEGIN:VTIMEZONE\r\nTZID:Crafted/Minutes\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                        "RRULE:FREQ=MINUTELY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nTZNAME:CM\r\nEND:STANDARD\r\n"
                        "END:VTIMEZONE\r\n"
                        + calendarEvent("DTSTART;TZID=Crafted/Minutes:20260305T120000\r\nDURATION:PT1H\r\n", "crafted"));
}

// 31 MiB: a daily series and 270,000 moved instances of it.
QByteArray manyOverrides()
{
    const QByteArray series = calendarEvent("DTSTART:20250101T080000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n", "series");
    const QByteArray moved = "BEGIN:VEVENT\r\nUID:series\r\nRECURRENCE-ID:20260310T080000Z\r\n"
                             "DTSTART:20260310T120000Z\r\nDTEND:20260310T130000Z\r\nEND:VEVENT\r\n";
    return calendarFile(series + moved.repeated(270'000));
}

void writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

std::shared_ptr<IcsFolderCalendar> folderCalendar(const QString &folder, IcsFolderCalendar::Limits limits = {},
                                                  const QString &program = QStringLiteral(BREVARO_CALENDAR_READER),
                                                  int readers = 1)
{
    return std::make_shared<IcsFolderCalendar>(folder, readers, limits, program);
}

void serveBusy(TrainingFixture &f)
{
    CalendarBusyStatus status;
    status.connected = true;
    status.intervalCount = 1;
    f.server.on("GET", u"api/v1/calendar/busy/status"_s, jsonAnswer(status));
    f.server.on("PUT", busyPath, FakeAnswer::json(200, R"({"status":"ok"})"));
    f.server.on("GET", u"api/v1/training-plans"_s, jsonAnswer(std::vector<TrainingPlan>{}));
}

// The uploaded intervals as "start end" in UTC.
QStringList uploadedBusy(const RecordedRequest &upload)
{
    QStringList intervals;
    for (const QJsonValue &interval : bodyOf(upload).value(u"busy"_s).toArray()) {
        const auto at = [&](const QString &key) {
            return toQDateTime(*parseIso8601(interval.toObject().value(key).toString())).toUTC().toString(Qt::ISODate);
        };
        intervals << at(u"start_at"_s) + u' ' + at(u"end_at"_s);
    }
    return intervals;
}

// The reader processes of this program that still run, with their CPU time in clock ticks.
QList<std::pair<int, qint64>> runningReaders()
{
    QList<std::pair<int, qint64>> readers;
    const QByteArray self = QByteArray::number(::getpid());
    QDirIterator processes(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile stat(processes.next() + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid … utime stime: the name may hold blanks, the rest follows its ')'.
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameEnd < 0 || !line.contains("(brevaro-calenda"))
            continue;
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (fields.size() > 12 && fields[1] == self)
            readers.append({line.left(line.indexOf(' ')).toInt(), fields[11].toLongLong() + fields[12].toLongLong()});
    }
    return readers;
}

// Fixed events behind a gate the test opens; counts its reads.
class GatedCalendar final : public CalendarEventSource
{
public:
    explicit GatedCalendar(std::vector<CalendarEvent> events)
        : m_events(std::move(events))
    {
    }
    CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end,
                              std::stop_token stop) const override
    {
        std::unique_lock lock(m_lock);
        ++m_reads;
        m_opened.wait(lock, stop, [this] { return m_open; });
        return m_events.events(start, end);
    }
    int reads() const
    {
        const std::lock_guard lock(m_lock);
        return m_reads;
    }
    void open()
    {
        {
            const std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    InMemoryCalendar m_events;
    mutable std::mutex m_lock;
    mutable std::condition_variable_any m_opened;
    mutable int m_reads = 0;
    bool m_open = false;
};

// Another source's reads, noting whether the last one ended cancelled and whether its thread has
// ended since.
class NotedCalendar final : public CalendarEventSource
{
public:
    enum class Ended { notYet, cancelled, completed };

    explicit NotedCalendar(std::shared_ptr<const CalendarEventSource> source)
        : m_source(std::move(source))
    {
    }
    CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end,
                              std::stop_token stop) const override
    {
        m_threadEnded = std::make_shared<std::atomic<bool>>(false);
        QObject::connect(QThread::currentThread(), &QThread::finished, [ended = m_threadEnded] { *ended = true; });
        m_ended = Ended::notYet;
        CalendarEventQuery query = m_source->events(start, end, std::move(stop));
        m_ended = query.cancelled ? Ended::cancelled : Ended::completed;
        return query;
    }
    Ended ended() const { return m_ended; }
    bool threadEnded() const { return m_threadEnded && *m_threadEnded; }

private:
    std::shared_ptr<const CalendarEventSource> m_source;
    mutable std::atomic<Ended> m_ended{Ended::notYet};
    // Set once, by the read, before the test looks.
    mutable std::shared_ptr<std::atomic<bool>> m_threadEnded;
};

} // namespace

class TestCalendarBusyReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void craftedFileBesideAnOrdinaryOne_data();
    void craftedFileBesideAnOrdinaryOne();
    void nothingSentWhenTheReadFails_data();
    void nothingSentWhenTheReadFails();
    void oneReadAtATime();
    void goingAwayEndsTheReadOfACraftedFile();
};

// Each file as it was found in the field, beside an ordinary event tomorrow 10–11: the ordinary
// event is uploaded, the crafted file named in the status.
void TestCalendarBusyReads::craftedFileBesideAnOrdinaryOne_data()
{
    QTest::addColumn<QByteArray>("crafted");
    QTest::addColumn<QString>("problem");
    const QString tooLong = u"Die Kalenderdatei „crafted.ics“ braucht zu lange zum Lesen und wurde übersprungen."_s;
    QTest::newRow("hourly, never matching") << neverMatching("HOURLY") << tooLong;
    QTest::newRow("every minute, never matching") << neverMatching("MINUTELY") << tooLong;
    QTest::newRow("every second, never matching") << neverMatching("SECONDLY") << tooLong;
    QTest::newRow("a zone changing every minute") << minuteZone() << tooLong;
    QTest::newRow("31 MiB of moved instances")
        << manyOverrides() << u"Die Kalenderdatei „crafted.ics“ ist größer als 16 MB und wurde übersprungen."_s;
}

void TestCalendarBusyReads::craftedFileBesideAnOrdinaryOne()
{
    QFETCH(QByteArray, crafted);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    writeFile(dir, u"crafted.ics"_s, crafted);
    writeFile(dir, u"ordinary.ics"_s, ordinaryCalendar());
    // A second reader reads the ordinary file while the first is in the crafted one.
    TrainingFixture f(folderCalendar(dir.path(), {}, QStringLiteral(BREVARO_CALENDAR_READER), 2));
    serveBusy(f);
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    // The crafted file is stopped within its budget of a second's work, whatever the machine does
    // meanwhile.
    awaitTask(f.feature->syncCalendarBusyTimes(false), 60s);
    const auto uploads = f.server.requestsTo("PUT", busyPath);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploadedBusy(uploads.front()), QStringList{u"2026-03-06T09:00:00Z 2026-03-06T10:00:00Z"_s});
    QCOMPARE(f.store->status(), u"Belegte Kalenderzeiten aktualisiert · "_s + problem);
    QCOMPARE(f.feature->calendarProblems(), QStringList{problem});
    QVERIFY(runningReaders().isEmpty());
}

// A read that failed as a whole sends nothing: an empty list would tell the server that the user is
// free for eight weeks. The status says so; what the server holds stays.
void TestCalendarBusyReads::nothingSentWhenTheReadFails_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("detail");
    const QString reader = QStringLiteral(BREVARO_CALENDAR_READER);
    const QString noneRead = u"Keine der Kalenderdateien ließ sich lesen. · "_s;
    QTest::newRow("no reader program") << u"/nonexistent/brevaro-calendar-reader"_s << u"ordinary.ics"_s
                                       << ordinaryCalendar()
                                       << u"Das Programm, das die Kalender liest, ließ sich nicht starten."_s;
    QTest::newRow("the only file broken")
        << reader << u"kaputt.ics"_s << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:nicht-gueltig\r\n")
        << noneRead + u"Die Kalenderdatei „kaputt.ics“ ist fehlerhaft und wurde übersprungen."_s;
    QTest::newRow("the only file crafted")
        << reader << u"crafted.ics"_s << neverMatching("MINUTELY")
        << noneRead + u"Die Kalenderdatei „crafted.ics“ braucht zu lange zum Lesen und wurde übersprungen."_s;
}

void TestCalendarBusyReads::nothingSentWhenTheReadFails()
{
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    writeFile(dir, file, content);
    TrainingFixture f(folderCalendar(dir.path(), {}, program));
    serveBusy(f);
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    awaitTask(f.feature->syncCalendarBusyTimes(false), 60s);
    QCOMPARE(f.requestCount("PUT", busyPath), 0);
    QCOMPARE(f.requestCount("GET", u"api/v1/calendar/busy/status"_s), 0);
    QCOMPARE(f.store->status(), notSent + detail);
    QCOMPARE(f.store->errorMessage(), notSent + detail);
    QVERIFY(!f.feature->calendarBusyStatus());
}

// A sync that comes while a read runs takes that read's result instead of starting another.
void TestCalendarBusyReads::oneReadAtATime()
{
    const auto tomorrow = [](int hour) {
        return std::chrono::floor<std::chrono::seconds>(
            fromQDateTime(QDateTime(QDate(2026, 3, 6), QTime(hour, 0), QTimeZone("Europe/Berlin"))));
    };
    const auto calendar = std::make_shared<GatedCalendar>(std::vector<CalendarEvent>{{tomorrow(10), tomorrow(11)}});
    TrainingFixture f(calendar);
    serveBusy(f);
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    QCoro::Task<void> first = f.feature->syncCalendarBusyTimes(false);
    QTRY_COMPARE(calendar->reads(), 1);
    QCoro::Task<void> second = f.feature->syncCalendarBusyTimes(false);
    calendar->open();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    QCOMPARE(calendar->reads(), 1);
    const auto uploads = f.server.requestsTo("PUT", busyPath);
    QCOMPARE(uploads.size(), 2);
    QCOMPARE(uploadedBusy(uploads.front()), QStringList{u"2026-03-06T09:00:00Z 2026-03-06T10:00:00Z"_s});
    QCOMPARE(uploads.back().body, uploads.front().body);
}

// The app takes the feature down when it quits: a read of a crafted file, with a budget that would
// let it run for minutes, is stopped; once the feature is gone, its reader process and the read's
// thread have ended; nothing is sent.
void TestCalendarBusyReads::goingAwayEndsTheReadOfACraftedFile()
{
    QTemporaryDir dir;
    writeFile(dir, u"crafted.ics"_s, neverMatching("MINUTELY"));
    writeFile(dir, u"ordinary.ics"_s, ordinaryCalendar());
    IcsFolderCalendar::Limits patient;
    patient.fileTime = 10min;
    patient.fileCpuTime = 10min;
    patient.fileWallTime = 10min;
    const auto calendar = std::make_shared<NotedCalendar>(folderCalendar(dir.path(), patient));
    TrainingFixture f(calendar);
    serveBusy(f);
    f.permission.setStatus(CalendarAuthorizationStatus::fullAccess);
    QCoro::Task<void> sync = f.feature->syncCalendarBusyTimes(false);
    // The crafted file comes first; the reader is in it once it has worked a fifth of a second.
    const qint64 fifthOfASecond = std::max<qint64>(1, sysconf(_SC_CLK_TCK) / 5);
    QTRY_VERIFY_WITH_TIMEOUT(!runningReaders().isEmpty() && runningReaders().front().second >= fifthOfASecond, 30'000);
    const int reader = runningReaders().front().first;
    QCOMPARE(calendar->ended(), NotedCalendar::Ended::notYet);
    f.feature.reset();
    // Ended by the stop, not by its budget; neither the reader (nor its zombie) nor the read's
    // thread is left.
    QCOMPARE(calendar->ended(), NotedCalendar::Ended::cancelled);
    QVERIFY2(runningReaders().isEmpty(), qPrintable(u"reader %1 still there"_s.arg(reader)));
    QVERIFY(calendar->threadEnded());
    awaitTask(std::move(sync));
    QCOMPARE(f.requestCount("PUT", busyPath), 0);
}

BREVARO_TEST_GUILESS_MAIN(TestCalendarBusyReads)

} // namespace brevaro::test

#include "tst_calendarbusyreads.moc"
