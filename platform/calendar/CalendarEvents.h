#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <stop_token>
#include <vector>

namespace brevaro {

// How an event blocks the user's time, as the calendar says it.
enum class CalendarEventAvailability { busy, free, tentative };

// One occurrence of an event (recurrences already expanded), as absolute times.
struct CalendarEvent
{
    std::chrono::sys_seconds start{};
    std::chrono::sys_seconds end{};
    CalendarEventAvailability availability = CalendarEventAvailability::busy;

    friend bool operator==(const CalendarEvent &, const CalendarEvent &) = default;
};

struct CalendarEventQuery
{
    std::vector<CalendarEvent> events;
    // One German sentence per calendar file that could not be read (its name in it).
    QStringList problems;
    // A German sentence when the read failed as a whole: then the events are not the calendar's.
    QString failure;
    // The read was stopped before its end (failed as a whole too).
    bool cancelled = false;
};

// The calendars of this device. Only times and availability come out of it: titles, places,
// attendees and notes never leave the reader.
class CalendarEventSource
{
public:
    virtual ~CalendarEventSource() = default;
    // Every occurrence that overlaps [start, end] (touching counts). Runs on a worker thread; an
    // implementation must not touch objects of the main thread. Once `stop` is requested, it ends
    // soon, cancelled.
    virtual CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end,
                                      std::stop_token stop = {}) const = 0;
};

// Fixed events, for tests and demos.
class InMemoryCalendar final : public CalendarEventSource
{
public:
    explicit InMemoryCalendar(std::vector<CalendarEvent> events = {})
        : m_events(std::move(events))
    {
    }
    CalendarEventQuery events(std::chrono::sys_seconds start, std::chrono::sys_seconds end,
                              std::stop_token = {}) const override
    {
        CalendarEventQuery query;
        for (const CalendarEvent &event : m_events) {
            if (event.end >= start && event.start <= end)
                query.events.push_back(event);
        }
        return query;
    }

private:
    std::vector<CalendarEvent> m_events;
};

} // namespace brevaro
