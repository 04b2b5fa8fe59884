// The busy times of eight weeks from a folder of .ics files: read, parse, expand recurrences,
// filter, clamp, sort and merge (the worker's whole part of a calendar sync). A folder of 200
// files with 1,000, 5,000 or 20,000 events, 6 % of them recurring (daily with exceptions,
// weekly, some for years), most of the others inside the range; read by one, two and four
// reader processes. The CPU time shown is the app's own; `reader_ms` is that of the reader
// processes, `all_cpu_ms` both together, each per read, `wall_ms` the read's time on the wall.
// Beside the 5,000 events, the same folder with one crafted file among them: 20 events repeating
// every second, one event with 20 such rules, 20 rules with a count of two billion from 1970, rules
// that never match (hourly, every minute, every second), a zone that changes every minute, 15 MiB of
// moved instances (the largest file read) and 31 MiB of them (refused by its size); the reader gives
// up on each within the file's budget.

#include "platform/calendar/IcsFolderCalendar.h"
#include "training/CalendarBusyReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>

using namespace brevaro;

namespace {

const QDateTime now(QDate(2026, 3, 5), QTime(10, 15), QTimeZone("Europe/Berlin"));

QByteArray stamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// `events` events in 200 files; every 16th one recurs.
std::unique_ptr<QTemporaryDir> makeFolder(int events)
{
    auto dir = std::make_unique<QTemporaryDir>();
    const int files = 200;
    std::vector<QByteArray> bodies(files);
    for (int i = 0; i < events; ++i) {
        QByteArray &body = bodies[std::size_t(i % files)];
        // Spread over the range and a little beyond it, at office hours.
        const QDateTime start = now.addDays(i % 70 - 7).addSecs(3600 * (8 + i % 10) + 900 * (i % 3));
        body += "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "\r\nDTSTAMP:20260101T000000Z\r\n"
                "SUMMARY:Termin " + QByteArray::number(i) + "\r\nLOCATION:Raum " + QByteArray::number(i % 40) + "\r\n";
        if (i % 16 == 0) {
            const QDateTime first = i % 32 == 0 ? start.addDays(-40) : start.addYears(-3);
            body += "DTSTART;TZID=Europe/Berlin:" + first.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1()
                    + "\r\nDURATION:PT45M\r\n";
            if (i % 32 == 0) {
                body += "RRULE:FREQ=DAILY\r\nEXDATE;TZID=Europe/Berlin:"
                        + first.addDays(45).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "\r\n";
            } else {
                body += "RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n";
            }
        } else {
            body += "DTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(3600)) + "\r\n";
            if (i % 7 == 0)
                body += "TRANSP:TRANSPARENT\r\n";
            if (i % 11 == 0)
                body += "STATUS:TENTATIVE\r\n";
        }
        body += "END:VEVENT\r\n";
    }
    for (int f = 0; f < files; ++f) {
        QFile file(dir->filePath(QStringLiteral("collection-%1/file-%2.ics").arg(f % 4).arg(f)));
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//DE\r\n" + bodies[std::size_t(f)]
                   + "END:VCALENDAR\r\n");
    }
    return dir;
}

// A calendar built to cost as much as possible in a few kilobytes.
enum class Crafted {
    none,
    everySecond,
    manyRules,
    hugeCount,
    hourlyNever,
    minutelyNever,
    secondlyNever,
    minuteZone,
    overrides15MiB,
    overrides31MiB,
};

QByteArray neverMatching(const QByteArray &frequency)
{
    return "BEGIN:VEVENT\r\nUID:crafted\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20260305T120000\r\n"
           "DTEND;TZID=Europe/Berlin:20260305T130000\r\nRRULE:FREQ="
        + frequency + ";BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n";
}

// A daily series and `count` moved instances of it.
QByteArray overrides(int count)
{
    const QByteArray moved = "BEGIN:VEVENT\r\nUID:series\r\nRECURRENCE-ID:20260310T080000Z\r\n"
                             "DTSTART:20260310T120000Z\r\nDTEND:20260310T130000Z\r\nEND:VEVENT\r\n";
    return "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20250101T080000Z\r\nDURATION:PT1H\r\n"
           "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
        + moved.repeated(count);
}

QByteArray craftedCalendar(Crafted kind)
{
    QByteArray body;
    const auto event = [&](int i, const QByteArray &lines) {
        body += "BEGIN:VEVENT\r\nUID:crafted-" + QByteArray::number(i) + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines
                + "END:VEVENT\r\n";
    };
    QByteArray rules;
    for (int i = 0; i < 20; ++i) {
        switch (kind) {
        case Crafted::none:
            break;
        case Crafted::everySecond:
            event(i, "DTSTART:20260101T000000Z\r\nDURATION:PT1S\r\nRRULE:FREQ=SECONDLY\r\n");
            break;
        case Crafted::manyRules:
            rules += "RRULE:FREQ=SECONDLY;BYSECOND=" + QByteArray::number(i) + "\r\n";
            break;
        case Crafted::hugeCount:
            event(i, "DTSTART:19700101T000000Z\r\nDURATION:PT1S\r\nRRULE:FREQ=MINUTELY;COUNT=2000000000\r\n");
            break;
        default:
            break;
        }
    }
    switch (kind) {
    case Crafted::manyRules:
        event(0, "DTSTART:20260101T000000Z\r\nDURATION:PT1S\r\n" + rules);
        break;
    case Crafted::hourlyNever:
        body = neverMatching("HOURLY");
        break;
    case Crafted::minutelyNever:
        body = neverMatching("MINUTELY");
        break;
    case Crafted::secondlyNever:
        body = neverMatching("SECONDLY");
        break;
    case Crafted::minuteZone:
        body = "BEGIN:VTIMEZONE\r\nTZID:Crafted/Minutes\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
               "RRULE:FREQ=MINUTELY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nTZNAME:CM\r\nEND:STANDARD\r\n"
               "END:VTIMEZONE\r\n";
        event(0, "DTSTART;TZID=Crafted/Minutes:20260305T120000\r\nDURATION:PT1H\r\n");
        break;
    case Crafted::overrides15MiB:
        body = overrides(128'000);
        break;
    case Crafted::overrides31MiB:
        body = overrides(270'000);
        break;
    default:
        break;
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Crafted//DE\r\n" + body + "END:VCALENDAR\r\n";
}

void busyTimes(benchmark::State &state)
{
    const auto dir = makeFolder(int(state.range(0)));
    const auto kind = Crafted(state.range(2));
    if (kind != Crafted::none) {
        QFile file(dir->filePath(QStringLiteral("invitation.ics")));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(craftedCalendar(kind));
    }
    const IcsFolderCalendar calendar(dir->path(), int(state.range(1)), {}, QStringLiteral(BREVARO_CALENDAR_READER));
    std::size_t intervals = 0;
    qsizetype problems = 0;
    const auto cpu = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        return 1e3 * double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + 1e-3 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const double readersBefore = cpu(RUSAGE_CHILDREN);
    const double appBefore = cpu(RUSAGE_SELF);
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const BusyRead read = CalendarBusyReader::readBusy(calendar, now);
        intervals = read.request.busy.size();
        problems = read.problems.size();
        benchmark::DoNotOptimize(intervals);
    }
    const double reads = double(state.iterations());
    const double readers = (cpu(RUSAGE_CHILDREN) - readersBefore) / reads;
    state.counters["reader_ms"] = readers;
    state.counters["all_cpu_ms"] = readers + (cpu(RUSAGE_SELF) - appBefore) / reads;
    state.counters["wall_ms"]
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count() / reads;
    state.counters["problems"] = double(problems);
    state.counters["intervals"] = double(intervals);
    state.counters["events"] = double(state.range(0));
    state.counters["readers"] = double(state.range(1));
}
BENCHMARK(busyTimes)
    ->ArgNames({"events", "readers", "crafted"})
    ->ArgsProduct({{1000, 5000, 20000}, {1, 2, 4}, {int(Crafted::none)}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// The realistic read and the same read with one crafted file, side by side (each crafted read takes
// about its file's budget, so few of them).
BENCHMARK(busyTimes)
    ->ArgNames({"events", "readers", "crafted"})
    ->ArgsProduct({{5000},
                   {1},
                   {int(Crafted::none), int(Crafted::everySecond), int(Crafted::manyRules), int(Crafted::hugeCount),
                    int(Crafted::hourlyNever), int(Crafted::minutelyNever), int(Crafted::secondlyNever),
                    int(Crafted::minuteZone), int(Crafted::overrides15MiB), int(Crafted::overrides31MiB)}})
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
