#include "platform/calendar/IcsCalendarFile.h"

#include <QDate>
#include <QFile>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

namespace brevaro {

namespace {

using std::chrono::sys_seconds;
using Seconds = std::chrono::seconds;

// libical (built with pthreads, as Debian builds it) keeps its error state and scratch buffers per
// thread and guards its zone cache with locks, but loading its list of zones on first use is not
// safe from two threads at once: it is loaded here, once, before any file is read.
void prepareLibical()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        icaltimezone_get_builtin_timezones();
        icaltimezone_get_utc_timezone();
    });
}

// Properties the busy times never read: descriptive text, people and bookkeeping. UID only pairs
// moved instances (RECURRENCE-ID) with their series; without any it is not read either.
bool isUnreadProperty(std::string_view name, bool readsUid)
{
    static constexpr std::array<std::string_view, 20> unread{
        "ATTACH",   "ATTENDEE", "CATEGORIES", "CLASS",     "COMMENT",   "CONTACT",        "CREATED",
        "DESCRIPTION", "DTSTAMP", "GEO",      "LAST-MODIFIED", "LOCATION", "ORGANIZER",  "PRIORITY",
        "RELATED-TO", "REQUEST-STATUS", "RESOURCES", "SEQUENCE", "SUMMARY", "URL"};
    const auto sameName = [&](std::string_view known) {
        return name.size() == known.size() && qstrnicmp(name.data(), known.data(), known.size()) == 0;
    };
    return (name.size() > 2 && qstrnicmp(name.data(), "X-", 2) == 0) || (!readsUid && sameName("UID"))
        || std::any_of(unread.begin(), unread.end(), sameName);
}

// The file without the properties never read: they are most of libical's parsing time, and a
// broken one no longer costs the file.
QByteArray withoutUnreadProperties(const QByteArray &text)
{
    QByteArray kept;
    kept.reserve(text.size());
    const char *line = text.constData();
    const char *const end = line + text.size();
    const bool readsUid = QLatin1StringView(text).contains(QLatin1StringView("RECURRENCE-ID"), Qt::CaseInsensitive);
    bool dropping = false;
    while (line < end) {
        const char *newline = static_cast<const char *>(std::memchr(line, '\n', std::size_t(end - line)));
        const char *next = newline ? newline + 1 : end;
        // A line that starts with a blank continues the one before it (folding).
        if (*line != ' ' && *line != '\t') {
            const char *nameEnd = line;
            while (nameEnd < next && *nameEnd != ':' && *nameEnd != ';' && *nameEnd != '\r' && *nameEnd != '\n')
                ++nameEnd;
            dropping = isUnreadProperty(std::string_view(line, std::size_t(nameEnd - line)), readsUid);
        }
        if (!dropping)
            kept.append(line, next - line);
        line = next;
    }
    return kept;
}

struct ComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct IteratorFree
{
    void operator()(icalrecur_iterator *iterator) const { icalrecur_iterator_free(iterator); }
};
using RecurrenceIterator = std::unique_ptr<icalrecur_iterator, IteratorFree>;

// The file is not a calendar we can read.
struct Malformed
{
};

// One event names a date or time that does not exist (day 32, month 13, hour 25): libical reads it
// and would carry it over into the next day, month or year.
struct ImpossibleDate
{
};

// The file needs more work than any real calendar does.
struct OverBudget
{
};

// The CPU time of the calling thread: unlike the clock on the wall, it does not run on while other
// programs have the processor.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// What one file has cost, checked every so many steps (the time only then).
class FileBudget
{
public:
    explicit FileBudget(const CalendarReadLimits &limits)
        : m_limits(limits)
        , m_deadline(threadCpuTime() + limits.fileTime)
    {
    }

    void step()
    {
        ++m_steps;
        if (--m_untilCheck == 0)
            check();
    }
    void occurrence()
    {
        ++m_occurrences;
        if (--m_untilCheck == 0)
            check();
    }

    // Throws OverBudget when the file went beyond its limits.
    void check()
    {
        m_untilCheck = checkEvery;
        if (m_steps > m_limits.fileSteps || m_occurrences > m_limits.fileOccurrences || threadCpuTime() > m_deadline)
            throw OverBudget{};
    }

private:
    static constexpr int checkEvery = 1024;
    const CalendarReadLimits m_limits;
    const std::chrono::nanoseconds m_deadline;
    qint64 m_steps = 0;
    qint64 m_occurrences = 0;
    int m_untilCheck = checkEvery;
};

icaltimezone *systemZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    icaltimezone *zone = id.isEmpty() ? nullptr : icaltimezone_get_builtin_timezone(id.constData());
    return zone ? zone : icaltimezone_get_utc_timezone();
}

bool exists(const icaltimetype &time)
{
    if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1
        || time.day > icaltime_days_in_month(time.month, time.year))
        return false;
    // A minute may have a leap second.
    return time.is_date
        || (time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 && time.second >= 0
            && time.second <= 60);
}

// A time as the file gives it: none at all makes the file unreadable, one that does not exist the event.
icaltimetype checked(const icaltimetype &time)
{
    if (icaltime_is_null_time(time))
        throw Malformed{};
    if (!exists(time))
        throw ImpossibleDate{};
    return time;
}

// The wall-clock time read as if it were UTC, in seconds since 1970.
qint64 civilSeconds(const icaltimetype &time)
{
    using namespace std::chrono;
    const sys_days day{year_month_day(year(time.year), month(unsigned(time.month)), std::chrono::day(unsigned(time.day)))};
    const qint64 seconds = time.is_date ? 0 : time.hour * 3600 + time.minute * 60 + time.second;
    return qint64(day.time_since_epoch().count()) * 86'400 + seconds;
}

// The offset from UTC of `zone` at the instant `utc`.
int offsetAt(icaltimezone *zone, qint64 utc)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(sys_seconds(Seconds(utc)));
    const year_month_day date(day);
    const qint64 second = utc - qint64(day.time_since_epoch().count()) * 86'400;
    icaltimetype time = icaltime_null_time();
    time.year = int(date.year());
    time.month = int(unsigned(date.month()));
    time.day = int(unsigned(date.day()));
    time.hour = int(second / 3600);
    time.minute = int(second / 60 % 60);
    time.second = int(second % 60);
    time.zone = icaltimezone_get_utc_timezone();
    return icaltimezone_get_utc_offset_of_utc_time(zone, &time, nullptr);
}

// A wall-clock time of `zone` as an instant. A time the clock skips when summer time begins counts
// with the offset before the skip; one it shows twice when summer time ends, as the first of the two
// (as iCalendar defines it; libical's own conversion reads both the other way round).
sys_seconds toSeconds(const icaltimetype &time, icaltimezone *zone)
{
    const qint64 civil = civilSeconds(time);
    if (!zone || zone == icaltimezone_get_utc_timezone())
        return sys_seconds(Seconds(civil));
    const int before = offsetAt(zone, civil - 86'400);
    const int after = offsetAt(zone, civil + 86'400);
    if (before == after)
        return sys_seconds(Seconds(civil - before));
    const auto shows = [&](qint64 utc) { return utc + offsetAt(zone, utc) == civil; };
    const qint64 earlier = civil - std::max(before, after);
    const qint64 later = civil - std::min(before, after);
    if (shows(earlier))
        return sys_seconds(Seconds(earlier));
    if (shows(later))
        return sys_seconds(Seconds(later));
    return sys_seconds(Seconds(civil - before));
}

using DateKey = std::tuple<int, int, int>;

DateKey dateOf(const icaltimetype &time)
{
    return {time.year, time.month, time.day};
}

// How long an occurrence lasts: whole days of the calendar first (nominal: 23 or 25 hours across a
// change of summer time), then exact seconds.
struct Length
{
    int days = 0;
    Seconds exact{0};
};

Length lengthOf(const icaldurationtype &duration, bool allDay)
{
    if (duration.is_neg)
        return {};
    // Far beyond any range; only keeps the arithmetic in bounds.
    constexpr qint64 mostDays = 400'000;
    const qint64 days = std::min(mostDays, qint64(duration.days) + 7 * qint64(duration.weeks));
    if (allDay)
        return {int(days), Seconds(0)};
    return {int(days), Seconds(qint64(duration.hours) * 3600 + qint64(duration.minutes) * 60 + duration.seconds)};
}

sys_seconds endOf(const icaltimetype &local, sys_seconds start, const Length &length, icaltimezone *zone)
{
    if (length.days == 0)
        return start + length.exact;
    icaltimetype next = local;
    icaltime_adjust(&next, length.days, 0, 0, 0);
    return toSeconds(next, zone) + length.exact;
}

// A daily or weekly rule without COUNT, UNTIL or BY parts other than plain weekdays. libical's
// iterator takes tens of microseconds a step (every step goes through ICU's calendar); these are
// counted out here instead. Everything else goes to libical.
struct SimpleRule
{
    // Days from one period (a day, a week, or several) to the next.
    int stepDays = 1;
    // Bit n for the weekday n (Monday 1 … Sunday 7); none for every period's first day.
    unsigned weekdays = 0;
    int weekStart = Qt::Monday;
};

int weekdayOf(icalrecurrencetype_weekday day)
{
    return day == ICAL_SUNDAY_WEEKDAY ? Qt::Sunday : int(day) - 1;
}

bool hasNo(const short *values)
{
    return values[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// `startReaches` when the event's own start may overlap the range: a start that is none of the
// rule's weekdays is then left to libical (what it means is not settled).
std::optional<SimpleRule> simpleRule(const icalrecurrencetype &rule, const icaltimetype &first, bool startReaches)
{
    const bool weekly = rule.freq == ICAL_WEEKLY_RECURRENCE;
    if ((!weekly && rule.freq != ICAL_DAILY_RECURRENCE) || rule.count != 0 || !icaltime_is_null_time(rule.until)
        || rule.interval < 1 || (rule.rscale && *rule.rscale) || !hasNo(rule.by_second) || !hasNo(rule.by_minute)
        || !hasNo(rule.by_hour) || !hasNo(rule.by_month_day) || !hasNo(rule.by_year_day) || !hasNo(rule.by_week_no)
        || !hasNo(rule.by_month) || !hasNo(rule.by_set_pos))
        return std::nullopt;
    SimpleRule simple;
    simple.stepDays = rule.interval * (weekly ? 7 : 1);
    simple.weekStart = rule.week_start == ICAL_NO_WEEKDAY ? Qt::Monday : weekdayOf(rule.week_start);
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (!weekly || icalrecurrencetype_day_position(rule.by_day[i]) != 0)
            return std::nullopt;
        simple.weekdays |= 1u << weekdayOf(icalrecurrencetype_day_day_of_week(rule.by_day[i]));
    }
    const int firstWeekday = QDate(first.year, first.month, first.day).dayOfWeek();
    if (startReaches && simple.weekdays != 0 && (simple.weekdays & (1u << firstWeekday)) == 0)
        return std::nullopt;
    return simple;
}

// Whether libical 3.0's iterator may start at the range instead of at the event's start
// (icalrecur_iterator_set_start) and still give the same occurrences. Week numbers and positions
// in a set come out wrong from there, and so does every n-th hour, minute or second (it loses
// their step); those rules step from their start.
bool fastForwards(const icalrecurrencetype &rule)
{
    const bool withinDays = rule.freq == ICAL_HOURLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE
        || rule.freq == ICAL_SECONDLY_RECURRENCE;
    return rule.count == 0 && hasNo(rule.by_week_no) && hasNo(rule.by_set_pos) && (!withinDays || rule.interval <= 1);
}

// An override of one occurrence that holds for all later ones too (RANGE=THISANDFUTURE).
struct FutureOverride
{
    sys_seconds from;
    Seconds shift;
    Seconds length;
    CalendarEventAvailability availability;
};

// What the components with a RECURRENCE-ID change of one series.
struct Overrides
{
    std::set<sys_seconds> replaced;
    // Sorted by `from`.
    std::vector<FutureOverride> future;
};

// Overlapping or touching occurrences of the same availability as one: the busy times are merged
// anyway, and a file with many occurrences keeps its memory small.
void condense(std::vector<CalendarEvent> &events)
{
    std::sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        return std::tie(a.availability, a.start) < std::tie(b.availability, b.start);
    });
    std::size_t kept = 0;
    for (const CalendarEvent &event : events) {
        CalendarEvent &last = events[kept - (kept > 0 ? 1 : 0)];
        if (kept > 0 && last.availability == event.availability && event.start <= last.end)
            last.end = std::max(last.end, event.end);
        else
            events[kept++] = event;
    }
    events.resize(kept);
}

// A file's occurrences, condensed whenever many have come together.
class Occurrences
{
public:
    void push(const CalendarEvent &event)
    {
        m_events.push_back(event);
        if (m_events.size() >= m_condenseAt) {
            condense(m_events);
            m_condensed = true;
            m_condenseAt = std::max(condenseEvery, 2 * m_events.size());
        }
    }
    std::vector<CalendarEvent> take()
    {
        if (m_condensed)
            condense(m_events);
        return std::move(m_events);
    }

private:
    static constexpr std::size_t condenseEvery = 4096;
    std::vector<CalendarEvent> m_events;
    std::size_t m_condenseAt = condenseEvery;
    bool m_condensed = false;
};

class CalendarReader
{
public:
    CalendarReader(icalcomponent *calendar, icaltimezone *local, sys_seconds start, sys_seconds end, FileBudget &budget)
        : m_calendar(calendar)
        , m_local(local)
        , m_start(start)
        , m_end(end)
        , m_budget(budget)
    {
    }

    // Appends the occurrences to `out`; true when an event was dropped for a date that does not exist.
    bool read(Occurrences &out)
    {
        bool dropped = false;
        // The overrides of each series, by UID.
        std::map<QByteArray, Overrides> overrides;
        for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
            icalproperty *recurrenceID = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            if (!recurrenceID)
                continue;
            try {
                const icaltimetype time = checked(icalproperty_get_recurrenceid(recurrenceID));
                const sys_seconds id = toSeconds(time, zoneOf(recurrenceID, time));
                Overrides &series = overrides[uidOf(event)];
                series.replaced.insert(id);
                icalparameter *range = icalproperty_get_first_parameter(recurrenceID, ICAL_RANGE_PARAMETER);
                if (range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE) {
                    const Timing timing = timingOf(event);
                    const sys_seconds end = endOf(timing.first, timing.firstStart, timing.length, timing.zone);
                    series.future.push_back({id, timing.firstStart - id, end - timing.firstStart, availabilityOf(event)});
                }
            } catch (const ImpossibleDate &) {
                dropped = true;
            }
        }
        for (auto &[uid, series] : overrides)
            std::sort(series.future.begin(), series.future.end(),
                      [](const FutureOverride &a, const FutureOverride &b) { return a.from < b.from; });
        static const Overrides none;
        for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
            const bool isOverride = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
            const auto found = isOverride ? overrides.end() : overrides.find(uidOf(event));
            try {
                expand(event, found == overrides.end() ? none : found->second, out);
            } catch (const ImpossibleDate &) {
                dropped = true;
            }
        }
        return dropped;
    }

private:
    // When an event starts and how long each of its occurrences lasts.
    struct Timing
    {
        // The wall-clock time, without a zone: libical's iterator keeps the wall-clock time of the
        // start on every step only so (with a zone it carries a time shifted by summer time on).
        icaltimetype first;
        icaltimezone *zone = nullptr;
        sys_seconds firstStart;
        Length length;
    };

    static QByteArray uidOf(icalcomponent *event)
    {
        const char *uid = icalcomponent_get_uid(event);
        return uid ? QByteArray(uid) : QByteArray();
    }

    // The zone a time of `property` is meant in.
    icaltimezone *zoneOf(icalproperty *property, const icaltimetype &time) const
    {
        if (time.is_date)
            return m_local;
        if (icaltime_is_utc(time))
            return icaltimezone_get_utc_timezone();
        icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        const char *tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
        if (!tzid || !*tzid)
            return m_local;
        if (icaltimezone *own = icalcomponent_get_timezone(m_calendar, tzid))
            return own;
        if (icaltimezone *known = icaltimezone_get_builtin_timezone(tzid))
            return known;
        if (icaltimezone *known = icaltimezone_get_builtin_timezone_from_tzid(tzid))
            return known;
        return m_local;
    }

    // A cancelled event or occurrence takes no time, like a free one.
    static CalendarEventAvailability availabilityOf(icalcomponent *event)
    {
        if (icalproperty *transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY)) {
            const icalproperty_transp value = icalproperty_get_transp(transp);
            if (value == ICAL_TRANSP_TRANSPARENT || value == ICAL_TRANSP_TRANSPARENTNOCONFLICT)
                return CalendarEventAvailability::free;
        }
        if (icalproperty *status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
            const icalproperty_status value = icalproperty_get_status(status);
            if (value == ICAL_STATUS_CANCELLED)
                return CalendarEventAvailability::free;
            if (value == ICAL_STATUS_TENTATIVE)
                return CalendarEventAvailability::tentative;
        }
        return CalendarEventAvailability::busy;
    }

    Timing timingOf(icalcomponent *event) const
    {
        icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        if (!startProperty)
            throw Malformed{};
        Timing timing;
        timing.first = checked(icalproperty_get_dtstart(startProperty));
        timing.zone = zoneOf(startProperty, timing.first);
        const bool allDay = timing.first.is_date;
        timing.first.zone = nullptr;
        timing.firstStart = toSeconds(timing.first, timing.zone);
        // All-day events last whole days of the calendar, timed ones with an end exact seconds.
        timing.length = {allDay ? 1 : 0, Seconds(0)};
        if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
            const icaltimetype last = checked(icalproperty_get_dtend(endProperty));
            if (allDay)
                timing.length.days = int(std::clamp(QDate(timing.first.year, timing.first.month, timing.first.day)
                                                        .daysTo(QDate(last.year, last.month, last.day)),
                                                    qint64(0), qint64(400'000)));
            else
                timing.length.exact = std::max(Seconds(0), toSeconds(last, zoneOf(endProperty, last)) - timing.firstStart);
        } else if (icalproperty *durationProperty = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            timing.length = lengthOf(icalproperty_get_duration(durationProperty), allDay);
        }
        return timing;
    }

    // The iterator compares a rule's end (UNTIL) with the wall-clock times of the start's zone; an
    // end in UTC, as calendar programs write it, is turned into that zone's wall-clock time.
    static icalrecurrencetype wallClockUntil(icalrecurrencetype rule, const Timing &timing)
    {
        if (icaltime_is_null_time(rule.until))
            return rule;
        checked(rule.until);
        if (icaltime_is_utc(rule.until) && !timing.first.is_date) {
            icaltimetype until = rule.until;
            icaltimezone_convert_time(&until, icaltimezone_get_utc_timezone(), timing.zone);
            until.zone = nullptr;
            rule.until = until;
        }
        return rule;
    }

    void expand(icalcomponent *event, const Overrides &overrides, Occurrences &out) const
    {
        const Timing timing = timingOf(event);
        icaltimezone *const zone = timing.zone;

        std::set<sys_seconds> excluded = overrides.replaced;
        std::set<DateKey> excludedDays;
        for (icalproperty *exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exdate;
             exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype time = checked(icalproperty_get_exdate(exdate));
            if (time.is_date)
                excludedDays.insert(dateOf(time));
            else
                excluded.insert(toSeconds(time, zoneOf(exdate, time)));
        }

        // Occurrences moved by an override for all later ones: those before the range may be moved
        // into it, those after it back into it.
        Seconds movedLater{0};
        Seconds movedEarlier{0};
        for (const FutureOverride &future : overrides.future) {
            movedLater = std::max(movedLater, future.shift + future.length);
            movedEarlier = std::max(movedEarlier, -future.shift);
        }

        const CalendarEventAvailability availability = availabilityOf(event);
        std::set<sys_seconds> emitted;
        const auto push = [&](sys_seconds start, sys_seconds end, CalendarEventAvailability how) {
            if (start > m_end || end < m_start)
                return;
            m_budget.occurrence();
            out.push({start, std::max(start, end), how});
        };
        const auto add = [&](const icaltimetype &local, icaltimezone *localZone) {
            const sys_seconds start = toSeconds(local, localZone);
            if (excluded.contains(start) || excludedDays.contains(dateOf(local)) || !emitted.insert(start).second)
                return;
            const auto future = std::upper_bound(overrides.future.begin(), overrides.future.end(), start,
                                                 [](sys_seconds at, const FutureOverride &o) { return at < o.from; });
            if (future != overrides.future.begin()) {
                const FutureOverride &moved = *std::prev(future);
                push(start + moved.shift, start + moved.shift + moved.length, moved.availability);
                return;
            }
            push(start, endOf(local, start, timing.length, localZone), availability);
        };

        icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        if (!rule)
            add(timing.first, zone);
        // The longest an occurrence can last, to know which ones before the range still reach it.
        const Seconds reach = std::max(Seconds(86'400 * (qint64(timing.length.days) + 1)) + timing.length.exact,
                                       movedLater + Seconds(86'400));
        for (; rule; rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype recurrence = wallClockUntil(icalproperty_get_rrule(rule), timing);
            if (const std::optional<SimpleRule> simple
                = simpleRule(recurrence, timing.first, timing.firstStart + reach >= m_start)) {
                expandSimple(*simple, timing.first, zone, reach, add);
                continue;
            }
            RecurrenceIterator steps(icalrecur_iterator_new(recurrence, timing.first));
            if (!steps)
                throw Malformed{};
            // A rule that libical can start at the range skips the steps that cannot show.
            if (fastForwards(recurrence) && timing.firstStart + reach < m_start) {
                icaltimetype from = icaltime_from_timet_with_zone((m_start - reach).time_since_epoch().count(),
                                                                  timing.first.is_date, zone);
                if (!icalrecur_iterator_set_start(steps.get(), from))
                    steps.reset(icalrecur_iterator_new(recurrence, timing.first));
            }
            for (;;) {
                m_budget.step();
                const icaltimetype local = icalrecur_iterator_next(steps.get());
                if (icaltime_is_null_time(local) || toSeconds(local, zone) > m_end + movedEarlier)
                    break;
                add(local, zone);
            }
        }
        for (icalproperty *rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); rdate;
             rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            m_budget.step();
            const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
            if (!icaltime_is_null_time(value.time)) {
                add(checked(value.time), zoneOf(rdate, value.time));
            } else if (!icalperiodtype_is_null_period(value.period)) {
                const icaltimetype periodStart = checked(value.period.start);
                icaltimezone *periodZone = zoneOf(rdate, periodStart);
                const sys_seconds start = toSeconds(periodStart, periodZone);
                const sys_seconds end
                    = icaltime_is_null_time(value.period.end)
                          ? endOf(periodStart, start, lengthOf(value.period.duration, false), periodZone)
                          : toSeconds(checked(value.period.end), periodZone);
                if (!excluded.contains(start) && emitted.insert(start).second)
                    push(start, end, availability);
            } else {
                throw Malformed{};
            }
        }
    }

    // The occurrences of a simple rule from shortly before the range to its end, in order, as
    // libical's iterator gives them: the start's wall-clock time on each day of the rule.
    template <class Add>
    void expandSimple(const SimpleRule &rule, const icaltimetype &first, icaltimezone *zone, Seconds reach,
                      const Add &add) const
    {
        constexpr qint64 epochDay = 2'440'588; // the Julian day of 1970-01-01
        const qint64 firstDay = QDate(first.year, first.month, first.day).toJulianDay();
        // No occurrence of an earlier day reaches the range (one day more for the zone's offset).
        const qint64 earliestDay = epochDay - 1
            + std::chrono::floor<std::chrono::days>(m_start - reach).time_since_epoch().count();
        // Weekly rules with weekdays count their weeks from the week (by WKST) of the start.
        const qint64 origin = rule.weekdays == 0
            ? firstDay
            : firstDay - (QDate::fromJulianDay(firstDay).dayOfWeek() - rule.weekStart + 7) % 7;
        const int daysPerPeriod = rule.weekdays == 0 ? 1 : 7;
        for (qint64 period = std::max<qint64>(0, (earliestDay - origin) / rule.stepDays);; ++period) {
            for (int offset = 0; offset < daysPerPeriod; ++offset) {
                m_budget.step();
                const qint64 day = origin + period * rule.stepDays + offset;
                const QDate date = QDate::fromJulianDay(day);
                if (day < firstDay || (rule.weekdays != 0 && (rule.weekdays & (1u << date.dayOfWeek())) == 0))
                    continue;
                icaltimetype local = first;
                local.year = date.year();
                local.month = date.month();
                local.day = date.day();
                if (toSeconds(local, zone) > m_end)
                    return;
                add(local, zone);
            }
        }
    }

    icalcomponent *m_calendar;
    icaltimezone *m_local;
    sys_seconds m_start;
    sys_seconds m_end;
    FileBudget &m_budget;
};

QString problemText(const char *sentence, const QString &name)
{
    return QString::fromUtf8(sentence).arg(name);
}

// One file's text into `query`, times without a zone meant in `local`; false when it was skipped.
bool readCalendarText(const QByteArray &text, const QString &name, sys_seconds start, sys_seconds end,
                      icaltimezone *local, const CalendarReadLimits &limits, CalendarEventQuery &query)
{
    const char *malformed = "Die Kalenderdatei „%1“ ist fehlerhaft und wurde übersprungen.";
    const char *tooMuch = "Die Kalenderdatei „%1“ enthält mehr Termine, als sich lesen lassen, und wurde übersprungen.";
    FileBudget fileBudget(limits);
    Occurrences occurrences;
    bool dropped = false;
    try {
        fileBudget.check();
        Component root(icalparser_parse_string(withoutUnreadProperties(text).constData()));
        if (!root || icalcomponent_count_errors(root.get()) > 0)
            throw Malformed{};
        std::vector<icalcomponent *> calendars;
        switch (icalcomponent_isa(root.get())) {
        case ICAL_VCALENDAR_COMPONENT:
            calendars.push_back(root.get());
            break;
        case ICAL_XROOT_COMPONENT:
            for (icalcomponent *calendar = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
                 calendar; calendar = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
                calendars.push_back(calendar);
            break;
        default:
            break;
        }
        if (calendars.empty())
            throw Malformed{};
        for (icalcomponent *calendar : calendars)
            dropped = CalendarReader(calendar, local, start, end, fileBudget).read(occurrences) || dropped;
        fileBudget.check();
    } catch (const Malformed &) {
        query.problems << problemText(malformed, name);
        return false;
    } catch (const OverBudget &) {
        query.problems << problemText(tooMuch, name);
        return false;
    }
    if (dropped)
        query.problems << problemText("Die Kalenderdatei „%1“ enthält einen Termin mit einem Datum, das es nicht "
                                      "gibt; er wurde übersprungen.",
                                      name);
    const std::vector<CalendarEvent> events = occurrences.take();
    query.events.insert(query.events.end(), events.begin(), events.end());
    return true;
}

} // namespace

bool IcsCalendarFile::readText(const QByteArray &text, const QString &name, sys_seconds start, sys_seconds end,
                               CalendarEventQuery &query, CalendarReadLimits limits)
{
    prepareLibical();
    return readCalendarText(text, name, start, end, systemZone(), limits, query);
}

bool IcsCalendarFile::readFile(const QString &path, const QString &name, sys_seconds start, sys_seconds end,
                               CalendarEventQuery &query, CalendarReadLimits limits)
{
    QFile file(path);
    if (file.size() > maximumSize) {
        query.problems << tooLargeText(name);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        query.problems << problemText("Die Kalenderdatei „%1“ konnte nicht gelesen werden und wurde übersprungen.",
                                      name);
        return false;
    }
    // No more than the limit, should the file grow meanwhile.
    const QByteArray text = file.read(maximumSize + 1);
    if (text.size() > maximumSize) {
        query.problems << tooLargeText(name);
        return false;
    }
    limits.fileTime += limits.cpuTimePerMebibyte * text.size() / (1024 * 1024);
    return readText(text, name, start, end, query, limits);
}

QString IcsCalendarFile::tooLargeText(const QString &name)
{
    return problemText("Die Kalenderdatei „%1“ ist größer als %2 MB und wurde übersprungen.", name)
        .arg(maximumSize / (1024 * 1024));
}

} // namespace brevaro
