#pragma once

#include "platform/calendar/CalendarEvents.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace brevaro {

// What one calendar file may cost. Calendar files come from invitations and synced accounts, so a
// few hundred bytes may ask for millions of occurrences, or keep one call of libical busy for
// minutes; real calendars stay far below (200 files with 5,000 events take some 20,000 steps and
// a few milliseconds).
struct CalendarReadLimits
{
    // Counted between libical's calls by the reading code itself: steps through recurrence rules,
    // occurrences inside the range, and CPU time (and a share more per MiB of a file, since
    // parsing takes time by size).
    qint64 fileSteps = 200'000;
    qint64 fileOccurrences = 100'000;
    std::chrono::milliseconds fileTime{1'000};
    std::chrono::milliseconds cpuTimePerMebibyte{250};
    // Enforced from outside the reader process, whatever one call of libical does: its CPU time
    // for one file (a little more than the above, with the same share per MiB; the reader's own
    // count ends most files first, with a clearer reason), the time it may make no progress at
    // all, and its memory (address space).
    std::chrono::milliseconds fileCpuTime{1'250};
    std::chrono::milliseconds fileWallTime{20'000};
    qint64 readerMemory = qint64(1) << 30;
};

// One iCalendar file read with libical in this process. Recurring events (RRULE, RDATE, EXDATE,
// overridden instances) are expanded only inside the asked range; times carry the zone of their
// VTIMEZONE, of the system's zone database, or, for floating times and all-day events, the
// system's current zone. TRANSP:TRANSPARENT reads as free, STATUS:TENTATIVE as tentative,
// STATUS:CANCELLED as free (it takes no time), everything else as busy. A file that cannot be
// read, or that needs more work than its limits allow, is named in `problems` and gives no event;
// an event with a date that does not exist is dropped and its file named.
//
// Bounded only between libical's calls: the app reads files through IcsFolderCalendar, which runs
// this in a reader process of its own.
class IcsCalendarFile
{
public:
    // Larger files are refused before they are read: no calendar export comes near it, and parsing
    // takes time and memory by size.
    static constexpr qint64 maximumSize = 16 * 1024 * 1024;

    // One file's text; `name` is what a problem message calls it. Appends to `query`; false when
    // the file was skipped (its problem says why).
    static bool readText(const QByteArray &text, const QString &name, std::chrono::sys_seconds start,
                         std::chrono::sys_seconds end, CalendarEventQuery &query, CalendarReadLimits limits = {});
    // The file at `path`, refused when it is larger than maximumSize; its time grows by its size.
    static bool readFile(const QString &path, const QString &name, std::chrono::sys_seconds start,
                         std::chrono::sys_seconds end, CalendarEventQuery &query, CalendarReadLimits limits = {});

    // The problem of a file over maximumSize.
    static QString tooLargeText(const QString &name);
};

} // namespace brevaro
