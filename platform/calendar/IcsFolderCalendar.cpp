#include "platform/calendar/IcsFolderCalendar.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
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

// A recurrence rule never needs more steps than this inside eight weeks; a rule that does is a
// broken file, not a calendar.
constexpr int maximumRecurrenceSteps = 500'000;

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

icaltimezone *systemZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    icaltimezone *zone = id.isEmpty() ? nullptr : icaltimezone_get_builtin_timezone(id.constData());
    return zone ? zone : icaltimezone_get_utc_timezone();
}

sys_seconds toSeconds(icaltimetype time, const icaltimezone *zone)
{
    if (time.is_date) {
        time.is_date = 0;
        time.hour = time.minute = time.second = 0;
    }
    return sys_seconds(Seconds(icaltime_as_timet_with_zone(time, zone)));
}

using DateKey = std::tuple<int, int, int>;

DateKey dateOf(const icaltimetype &time)
{
    return {time.year, time.month, time.day};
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

// `startReaches` when the event's own start may overlap the range: a start that is none of the
// rule's weekdays is then left to libical (what it means is not settled).
std::optional<SimpleRule> simpleRule(const icalrecurrencetype &rule, const icaltimetype &first, bool startReaches)
{
    const auto none = [](const short *values) { return values[0] == ICAL_RECURRENCE_ARRAY_MAX; };
    const bool weekly = rule.freq == ICAL_WEEKLY_RECURRENCE;
    if ((!weekly && rule.freq != ICAL_DAILY_RECURRENCE) || rule.count != 0 || !icaltime_is_null_time(rule.until)
        || rule.interval < 1 || (rule.rscale && *rule.rscale) || !none(rule.by_second) || !none(rule.by_minute)
        || !none(rule.by_hour) || !none(rule.by_month_day) || !none(rule.by_year_day) || !none(rule.by_week_no)
        || !none(rule.by_month) || !none(rule.by_set_pos))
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

class CalendarReader
{
public:
    CalendarReader(icalcomponent *calendar, icaltimezone *local, sys_seconds start, sys_seconds end)
        : m_calendar(calendar)
        , m_local(local)
        , m_start(start)
        , m_end(end)
    {
    }

    void read(std::vector<CalendarEvent> &out)
    {
        // Instances that another component of the same UID replaces (RECURRENCE-ID).
        std::map<QByteArray, std::set<sys_seconds>> replaced;
        for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
            icalproperty *recurrenceID = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            if (!recurrenceID)
                continue;
            const icaltimetype time = icalproperty_get_recurrenceid(recurrenceID);
            if (icaltime_is_null_time(time))
                throw Malformed{};
            replaced[uidOf(event)].insert(toSeconds(time, zoneOf(recurrenceID, time)));
        }
        for (icalcomponent *event = icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
            const bool isOverride = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
            static const std::set<sys_seconds> none;
            const auto found = isOverride ? replaced.end() : replaced.find(uidOf(event));
            expand(event, found == replaced.end() ? none : found->second, out);
        }
    }

private:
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

    static CalendarEventAvailability availabilityOf(icalcomponent *event)
    {
        if (icalproperty *transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY)) {
            const icalproperty_transp value = icalproperty_get_transp(transp);
            if (value == ICAL_TRANSP_TRANSPARENT || value == ICAL_TRANSP_TRANSPARENTNOCONFLICT)
                return CalendarEventAvailability::free;
        }
        if (icalproperty *status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
            if (icalproperty_get_status(status) == ICAL_STATUS_TENTATIVE)
                return CalendarEventAvailability::tentative;
        }
        return CalendarEventAvailability::busy;
    }

    void expand(icalcomponent *event, const std::set<sys_seconds> &replaced, std::vector<CalendarEvent> &out) const
    {
        icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        if (!startProperty)
            throw Malformed{};
        const icaltimetype first = icalproperty_get_dtstart(startProperty);
        if (icaltime_is_null_time(first) || !icaltime_is_valid_time(first))
            throw Malformed{};
        icaltimezone *zone = zoneOf(startProperty, first);
        const bool allDay = first.is_date;
        const sys_seconds firstStart = toSeconds(first, zone);

        // All-day events last whole days of the calendar (nominal), timed ones exact seconds.
        qint64 days = 1;
        Seconds length{0};
        if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
            const icaltimetype last = icalproperty_get_dtend(endProperty);
            if (icaltime_is_null_time(last))
                throw Malformed{};
            if (allDay)
                days = std::max(qint64(0), QDate(first.year, first.month, first.day)
                                               .daysTo(QDate(last.year, last.month, last.day)));
            else
                length = std::max(Seconds(0), toSeconds(last, zoneOf(endProperty, last)) - firstStart);
        } else if (icalproperty *durationProperty = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype duration = icalproperty_get_duration(durationProperty);
            if (allDay)
                days = std::max(qint64(0), qint64(duration.days) + 7 * qint64(duration.weeks));
            else
                length = std::max(Seconds(0), Seconds(icaldurationtype_as_int(duration)));
        } else if (!allDay) {
            length = Seconds(0);
        }

        std::set<sys_seconds> excluded = replaced;
        std::set<DateKey> excludedDays;
        for (icalproperty *exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exdate;
             exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype time = icalproperty_get_exdate(exdate);
            if (icaltime_is_null_time(time))
                throw Malformed{};
            if (time.is_date)
                excludedDays.insert(dateOf(time));
            else
                excluded.insert(toSeconds(time, zoneOf(exdate, time)));
        }

        const CalendarEventAvailability availability = availabilityOf(event);
        std::set<sys_seconds> emitted;
        const auto add = [&](const icaltimetype &local, const icaltimezone *localZone) {
            const sys_seconds start = toSeconds(local, localZone);
            if (excluded.contains(start) || excludedDays.contains(dateOf(local)) || !emitted.insert(start).second)
                return;
            sys_seconds end = start + length;
            if (allDay) {
                icaltimetype next = local;
                icaltime_adjust(&next, int(days), 0, 0, 0);
                end = toSeconds(next, localZone);
            }
            if (start <= m_end && end >= m_start)
                out.push_back({start, end, availability});
        };

        icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        if (!rule)
            add(first, zone);
        // The longest an instance can last, to know which instances before the range still reach it.
        const Seconds reach = allDay ? Seconds(86'400 * (days + 1)) : length + Seconds(86'400);
        for (; rule; rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
            if (const std::optional<SimpleRule> simple = simpleRule(recurrence, first, firstStart + reach >= m_start)) {
                expandSimple(*simple, first, zone, reach, add);
                continue;
            }
            RecurrenceIterator steps(icalrecur_iterator_new(recurrence, first));
            if (!steps)
                throw Malformed{};
            // A rule without a count may start at the range: the steps before it cannot show.
            if (recurrence.count == 0 && firstStart + reach < m_start) {
                icaltimetype from = icaltime_from_timet_with_zone((m_start - reach).time_since_epoch().count(),
                                                                  allDay, zone);
                if (!icalrecur_iterator_set_start(steps.get(), from))
                    steps.reset(icalrecur_iterator_new(recurrence, first));
            }
            for (int step = 0; step < maximumRecurrenceSteps; ++step) {
                const icaltimetype local = icalrecur_iterator_next(steps.get());
                if (icaltime_is_null_time(local) || toSeconds(local, zone) > m_end)
                    break;
                add(local, zone);
            }
        }
        for (icalproperty *rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); rdate;
             rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
            if (!icaltime_is_null_time(value.time)) {
                add(value.time, zoneOf(rdate, value.time));
            } else if (!icalperiodtype_is_null_period(value.period)) {
                const icaltimezone *periodZone = zoneOf(rdate, value.period.start);
                const sys_seconds start = toSeconds(value.period.start, periodZone);
                const sys_seconds end = icaltime_is_null_time(value.period.end)
                                            ? start + Seconds(icaldurationtype_as_int(value.period.duration))
                                            : toSeconds(value.period.end, periodZone);
                if (!excluded.contains(start) && emitted.insert(start).second && start <= m_end && end >= m_start)
                    out.push_back({start, std::max(start, end), availability});
            } else {
                throw Malformed{};
            }
        }
    }

    // The instances of a simple rule from shortly before the range to its end, in order, as
    // libical's iterator gives them: the start's wall-clock time on each day of the rule.
    template <class Add>
    void expandSimple(const SimpleRule &rule, const icaltimetype &first, const icaltimezone *zone, Seconds reach,
                      const Add &add) const
    {
        constexpr qint64 epochDay = 2'440'588; // the Julian day of 1970-01-01
        const qint64 firstDay = QDate(first.year, first.month, first.day).toJulianDay();
        // No instance of an earlier day reaches the range (one day more for the zone's offset).
        const qint64 earliestDay = epochDay - 1
            + std::chrono::floor<std::chrono::days>(m_start - reach).time_since_epoch().count();
        // Weekly rules with weekdays count their weeks from the week (by WKST) of the start.
        const qint64 origin = rule.weekdays == 0
            ? firstDay
            : firstDay - (QDate::fromJulianDay(firstDay).dayOfWeek() - rule.weekStart + 7) % 7;
        const int daysPerPeriod = rule.weekdays == 0 ? 1 : 7;
        int steps = 0;
        for (qint64 period = std::max<qint64>(0, (earliestDay - origin) / rule.stepDays);
             steps < maximumRecurrenceSteps; ++period) {
            for (int offset = 0; offset < daysPerPeriod; ++offset) {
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
                ++steps;
            }
        }
    }

    icalcomponent *m_calendar;
    icaltimezone *m_local;
    sys_seconds m_start;
    sys_seconds m_end;
};

QString problemText(const char *sentence, const QString &name)
{
    return QString::fromUtf8(sentence).arg(name);
}

// One file's text into `query`, times without a zone meant in `local`.
void readCalendarText(const QByteArray &text, const QString &name, sys_seconds start, sys_seconds end,
                      icaltimezone *local, CalendarEventQuery &query)
{
    const char *malformed = "Die Kalenderdatei „%1“ ist fehlerhaft und wurde übersprungen.";
    Component root(icalparser_parse_string(withoutUnreadProperties(text).constData()));
    if (!root || icalcomponent_count_errors(root.get()) > 0) {
        query.problems << problemText(malformed, name);
        return;
    }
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
    if (calendars.empty()) {
        query.problems << problemText(malformed, name);
        return;
    }
    std::vector<CalendarEvent> events;
    try {
        for (icalcomponent *calendar : calendars)
            CalendarReader(calendar, local, start, end).read(events);
    } catch (const Malformed &) {
        query.problems << problemText(malformed, name);
        return;
    }
    query.events.insert(query.events.end(), events.begin(), events.end());
}

struct CalendarFile
{
    QString path;
    // What a problem message calls it: the path below the folder.
    QString name;
};

void readCalendarFile(const CalendarFile &found, sys_seconds start, sys_seconds end, icaltimezone *local,
                      CalendarEventQuery &query)
{
    QFile file(found.path);
    if (file.size() > IcsFolderCalendar::maximumFileSize) {
        query.problems << problemText("Die Kalenderdatei „%1“ ist zu groß und wurde übersprungen.", found.name);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        query.problems << problemText("Die Kalenderdatei „%1“ konnte nicht gelesen werden und wurde übersprungen.",
                                      found.name);
        return;
    }
    readCalendarText(file.readAll(), found.name, start, end, local, query);
}

// Runs `work` on `threads` threads, this one among them, and rethrows the first failure.
void runOnThreads(int threads, const std::function<void()> &work)
{
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto guarded = [&] {
        try {
            work();
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(guarded);
        guarded();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

IcsFolderCalendar::IcsFolderCalendar(QString folder, int readers)
    : m_folder(std::move(folder))
    , m_readers(std::max(1, readers))
{
}

int IcsFolderCalendar::defaultReaders()
{
    // More than two did not pay: every time conversion takes libical's one lock of zone data.
    return std::clamp(QThread::idealThreadCount() / 4, 1, 2);
}

QString IcsFolderCalendar::configuredFolder(const QSettings &settings)
{
    const QString fromEnvironment = qEnvironmentVariable(folderEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = settings.value(QLatin1String(folderSettingsKey)).toString();
    if (!fromSettings.isEmpty())
        return fromSettings;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/brevaro/calendars");
}

void IcsFolderCalendar::readText(const QByteArray &text, const QString &name, sys_seconds start, sys_seconds end,
                                 CalendarEventQuery &query)
{
    prepareLibical();
    readCalendarText(text, name, start, end, systemZone(), query);
}

CalendarEventQuery IcsFolderCalendar::events(sys_seconds start, sys_seconds end) const
{
    CalendarEventQuery query;
    const QDir root(m_folder);
    if (m_folder.isEmpty() || !root.exists())
        return query;
    QStringList paths;
    // Folders are not followed through links, so a link loop cannot trap the reader.
    QDirIterator found(m_folder, {QStringLiteral("*.ics")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext())
        paths << found.next();
    paths.sort();
    std::vector<CalendarFile> files;
    files.reserve(std::size_t(paths.size()));
    for (const QString &path : std::as_const(paths))
        files.push_back({path, root.relativeFilePath(path)});

    prepareLibical();
    icaltimezone *local = systemZone();
    // Each file on its own, side by side; put together in name order, as one reader would.
    std::vector<CalendarEventQuery> parts(files.size());
    std::atomic<std::size_t> next{0};
    runOnThreads(std::clamp(int(files.size()), 1, m_readers), [&] {
        for (std::size_t i = next++; i < files.size(); i = next++)
            readCalendarFile(files[i], start, end, local, parts[i]);
    });
    for (CalendarEventQuery &part : parts) {
        query.events.insert(query.events.end(), part.events.begin(), part.events.end());
        query.problems << part.problems;
    }
    return query;
}

} // namespace brevaro
