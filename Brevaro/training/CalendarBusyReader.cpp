/*
 * Turns the device calendar into the busy-time upload for the next 56 calendar days. Free events
 * are dropped, and the rest are clamped to the range, sorted and merged. The work runs on the
 * reader's own single-thread pool. busyIntervals checks the permission first, and callers that
 * arrive while a read is running share that read's future. The reader's stop_source reaches the
 * worker, and the destructor requests a stop and then waits for the pool. This keeps a read from
 * outliving the reader's state, except the event source, whose ownership is shared.
 */
#include "training/CalendarBusyReader.h"

#include "model/Iso8601.h"

#include <QCoro/QCoroFuture>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace brevaro {

namespace {

using std::chrono::sys_seconds;

Timestamp timestampOf(sys_seconds time)
{
    return std::chrono::time_point_cast<Timestamp::duration>(time);
}

sys_seconds secondsOf(Timestamp time)
{
    // Floors toward the earlier second, so 10.7 s becomes 10 s and a sub-second range start is
    // never moved later.
    return std::chrono::floor<std::chrono::seconds>(time);
}

} // namespace

// notAuthorized has a fixed message and ignores `detail`. readFailed appends `detail` after the
// prefix, and what() returns the UTF-8 bytes held in m_what.
CalendarBusyError::CalendarBusyError(Kind kind, const QString &detail)
    : m_kind(kind)
    , m_what(kind == Kind::notAuthorized
                 ? QByteArrayLiteral("Kalenderzugriff ist nicht freigegeben.")
                 : (QStringLiteral("Belegte Kalenderzeiten nicht gesendet, auf dem Server bleiben die zuletzt "
                                   "gesendeten: ")
                    + detail)
                       .toUtf8())
{
}

CalendarAccessState calendarAccessState(CalendarAuthorizationStatus status)
{
    switch (status) {
    case CalendarAuthorizationStatus::fullAccess:
        return CalendarAccessState::authorized;
    case CalendarAuthorizationStatus::notDetermined:
        return CalendarAccessState::notDetermined;
    case CalendarAuthorizationStatus::restricted:
    // These three share the denied state. writeOnly is among them, since it does not allow events
    // to be read.
    case CalendarAuthorizationStatus::denied:
    case CalendarAuthorizationStatus::writeOnly:
        break;
    }
    return CalendarAccessState::denied;
}

BusyRange busyRangeFor(const QDateTime &now)
{
    // The range starts at local midnight of the day of `now`, so a `now` of 23:30 still covers the
    // whole of that day.
    const QDateTime local = now.toLocalTime();
    const QDateTime start = local.date().startOfDay();
    // Calendar days: across a change of summer time the range is 56 days of the wall clock.
    const QDateTime end = start.date().addDays(56).startOfDay();
    return {fromQDateTime(start), fromQDateTime(end)};
}

std::vector<CalendarBusyInterval> mergeBusyIntervals(const std::vector<CalendarEvent> &events, Timestamp rangeStart,
                                                     Timestamp rangeEnd)
{
    std::vector<CalendarBusyInterval> intervals;
    intervals.reserve(events.size());
    for (const CalendarEvent &event : events) {
        // Only free events are skipped. Every other availability counts as busy.
        if (event.availability == CalendarEventAvailability::free)
            continue;
        const Timestamp start = timestampOf(event.start);
        const Timestamp end = timestampOf(event.end);
        // The overlap test is strict: an event ending exactly at rangeStart, or starting exactly
        // at rangeEnd, is dropped.
        if (!(end > rangeStart && start < rangeEnd))
            continue;
        intervals.push_back({std::max(start, rangeStart), std::min(end, rangeEnd)});
    }
    std::sort(intervals.begin(), intervals.end(),
              [](const CalendarBusyInterval &a, const CalendarBusyInterval &b) { return a.startAt < b.startAt; });
    std::vector<CalendarBusyInterval> merged;
    for (const CalendarBusyInterval &interval : intervals) {
        // `<=` also joins intervals that only touch: 9–10 and 10–11 become 9–11. The max keeps
        // 9–12 as it is when 10–11 follows it.
        if (!merged.empty() && interval.startAt <= merged.back().endAt)
            merged.back().endAt = std::max(merged.back().endAt, interval.endAt);
        else
            merged.push_back(interval);
    }
    return merged;
}

CalendarBusyReader::CalendarBusyReader(CalendarPermission &permission,
                                       std::shared_ptr<const CalendarEventSource> calendar)
    : m_permission(permission)
    , m_calendar(std::move(calendar))
{
    // A single thread keeps reads strictly one after another, and waitForDone in the destructor
    // has at most one task to wait for.
    m_thread.setMaxThreadCount(1);
}

CalendarBusyReader::~CalendarBusyReader()
{
    // The read ends at once (its reader processes with it); the thread pool waits for that.
    m_stop.request_stop();
    // The stop is requested first, so the running query can end early rather than finish its full
    // read.
    m_thread.waitForDone();
}

QCoro::Task<CalendarAccessState> CalendarBusyReader::requestAccess(bool askAgain)
{
    co_await m_permission.requestFullAccess(askAgain);
    co_return calendarAccessState(m_permission.status());
}

BusyRead CalendarBusyReader::readBusy(const CalendarEventSource &calendar, const QDateTime &now, std::stop_token stop)
{
    const BusyRange range = busyRangeFor(now);
    const CalendarEventQuery query = calendar.events(secondsOf(range.start), secondsOf(range.end), std::move(stop));
    BusyRead read;
    // The server gets the system time zone's id, the same zone whose midnight fixed the range.
    read.request.timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    read.request.rangeStart = range.start;
    read.request.rangeEnd = range.end;
    read.request.busy = mergeBusyIntervals(query.events, range.start, range.end);
    // Problems are passed on even on success. They name the files that were skipped, while the
    // rest was still read.
    read.problems = query.problems;
    read.failure = query.failure;
    read.cancelled = query.cancelled;
    return read;
}

QCoro::Task<BusyRead> CalendarBusyReader::busyIntervals(QDateTime now)
{
    // Checked on every call, before anything starts, so no read ever starts without full access.
    if (m_permission.status() != CalendarAuthorizationStatus::fullAccess)
        throw CalendarBusyError();
    // A new read starts only when none exists or the last has finished. Otherwise this call joins
    // the running one.
    if (!m_running.isValid() || m_running.isFinished()) {
        std::shared_ptr<const CalendarEventSource> calendar = m_calendar;
        // The source is shared with the worker, so it outlives a reader that goes away meanwhile.
        m_running = QtConcurrent::run(&m_thread, [calendar, now, stop = m_stop.get_token()] {
            return readBusy(*calendar, now, stop);
        });
    }
    // Each waiter gets its own copy of the result.
    QFuture<BusyRead> running = m_running;
    BusyRead read = co_await running;
    co_return read;
}

} // namespace brevaro
