#pragma once

#include "model/TrainingRecords.h"
#include "platform/calendar/CalendarEvents.h"
#include "platform/calendar/CalendarPermission.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QStringList>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <stop_token>
#include <vector>

namespace brevaro {

// The calendar may not be read, or could not be read as a whole (`detail` says why).
class CalendarBusyError : public std::exception
{
public:
    enum class Kind { notAuthorized, readFailed };
    explicit CalendarBusyError(Kind kind = Kind::notAuthorized, const QString &detail = {});
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QByteArray m_what;
};

// Full access gives authorized, nothing decided gives notDetermined, anything else denied.
CalendarAccessState calendarAccessState(CalendarAuthorizationStatus status);

// From the start of the day of `now` (local calendar) to 56 calendar days later.
struct BusyRange
{
    Timestamp start{};
    Timestamp end{};
};
BusyRange busyRangeFor(const QDateTime &now);

// Drops free events and those that do not overlap the range strictly, clamps the rest to the
// range, sorts them by start and joins overlapping and touching ones.
std::vector<CalendarBusyInterval> mergeBusyIntervals(const std::vector<CalendarEvent> &events, Timestamp rangeStart,
                                                     Timestamp rangeEnd);

// What one read of the calendars gives: the complete upload, and the files that were skipped. When
// the read failed as a whole (`failure`, or `cancelled`) the request is not the calendar's and must
// not be sent.
struct BusyRead
{
    CalendarBusySyncRequest request;
    QStringList problems;
    QString failure;
    bool cancelled = false;
};

// The calendar gateway of the training feature: the permission and the busy times of the next
// eight weeks. Only start and end of each interval come out of it.
class CalendarBusyReader
{
public:
    CalendarBusyReader(CalendarPermission &permission, std::shared_ptr<const CalendarEventSource> calendar);
    // Stops a running read and waits the moment it takes to end.
    ~CalendarBusyReader();
    CalendarBusyReader(const CalendarBusyReader &) = delete;
    CalendarBusyReader &operator=(const CalendarBusyReader &) = delete;

    CalendarAuthorizationStatus authorizationStatus() const { return m_permission.status(); }
    // Asks the user while nothing is decided, or again when `askAgain`; returns the state afterwards.
    QCoro::Task<CalendarAccessState> requestAccess(bool askAgain = false);
    // Reads, filters, sorts and merges on a thread of the reader's own (never the shared pool);
    // throws CalendarBusyError without full access. `now` fixes the range. One read at a time: a
    // call while a read runs takes that read's result.
    QCoro::Task<BusyRead> busyIntervals(QDateTime now);

    // The same work, synchronously (the worker's part, also for benchmarks).
    static BusyRead readBusy(const CalendarEventSource &calendar, const QDateTime &now, std::stop_token stop = {});

private:
    CalendarPermission &m_permission;
    std::shared_ptr<const CalendarEventSource> m_calendar;
    std::stop_source m_stop;
    QFuture<BusyRead> m_running;
    // Declared last, so it is gone (and its thread ended) before the rest.
    QThreadPool m_thread;
};

} // namespace brevaro
