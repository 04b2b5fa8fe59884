// The busy times of eight weeks from a folder of .ics files: read, parse, expand recurrences,
// filter, clamp, sort and merge (the worker's whole part of a calendar sync). A folder of 200
// files with 1,000, 5,000 or 20,000 events, 6 % of them recurring (daily with exceptions,
// weekly, some for years), most of the others inside the range; read by one, two and four
// threads. CPU time is the whole process's (every reader thread). Beside it, the cost of one
// crafted 3 KB file among them: 20 events repeating every second, one event with 20 such rules, or
// 20 rules with a count of two billion from 1970; the reader gives up on it within its budget.

#include "platform/calendar/IcsFolderCalendar.h"
#include "training/CalendarBusyReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>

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
enum class Crafted { none, everySecond, manyRules, hugeCount };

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
        }
    }
    if (kind == Crafted::manyRules)
        event(0, "DTSTART:20260101T000000Z\r\nDURATION:PT1S\r\n" + rules);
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
    const IcsFolderCalendar calendar(dir->path(), int(state.range(1)));
    std::size_t intervals = 0;
    for (auto _ : state) {
        const BusyRead read = CalendarBusyReader::readBusy(calendar, now);
        intervals = read.request.busy.size();
        benchmark::DoNotOptimize(intervals);
    }
    state.counters["intervals"] = double(intervals);
    state.counters["events"] = double(state.range(0));
    state.counters["readers"] = double(state.range(1));
}
BENCHMARK(busyTimes)
    ->ArgNames({"events", "readers", "crafted"})
    ->ArgsProduct({{1000, 5000, 20000}, {1, 2, 4}, {int(Crafted::none)}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// The realistic read and the same read with one crafted file, side by side.
BENCHMARK(busyTimes)
    ->ArgNames({"events", "readers", "crafted"})
    ->ArgsProduct({{5000},
                   {1},
                   {int(Crafted::none), int(Crafted::everySecond), int(Crafted::manyRules), int(Crafted::hugeCount)}})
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
