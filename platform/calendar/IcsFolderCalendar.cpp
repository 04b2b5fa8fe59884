#include "platform/calendar/IcsFolderCalendar.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTimeZone>

#include <libical/ical.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace brevaro {

namespace {

using std::chrono::sys_seconds;
using Seconds = std::chrono::seconds;

// libical keeps its zone cache and error state in globals: one reader at a time.
QMutex libicalLock;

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

    icalcomponent *m_calendar;
    icaltimezone *m_local;
    sys_seconds m_start;
    sys_seconds m_end;
};

QString problemText(const char *sentence, const QString &name)
{
    return QString::fromUtf8(sentence).arg(name);
}

} // namespace

IcsFolderCalendar::IcsFolderCalendar(QString folder)
    : m_folder(std::move(folder))
{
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
    const char *malformed = "Die Kalenderdatei „%1“ ist fehlerhaft und wurde übersprungen.";
    QMutexLocker lock(&libicalLock);
    Component root(icalparser_parse_string(text.constData()));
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
        icaltimezone *local = systemZone();
        for (icalcomponent *calendar : calendars)
            CalendarReader(calendar, local, start, end).read(events);
    } catch (const Malformed &) {
        query.problems << problemText(malformed, name);
        return;
    }
    query.events.insert(query.events.end(), events.begin(), events.end());
}

CalendarEventQuery IcsFolderCalendar::events(sys_seconds start, sys_seconds end) const
{
    CalendarEventQuery query;
    const QDir root(m_folder);
    if (m_folder.isEmpty() || !root.exists())
        return query;
    QStringList files;
    // Folders are not followed through links, so a link loop cannot trap the reader.
    QDirIterator found(m_folder, {QStringLiteral("*.ics")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext())
        files << found.next();
    files.sort();
    for (const QString &path : files) {
        const QString name = root.relativeFilePath(path);
        QFile file(path);
        if (file.size() > maximumFileSize) {
            query.problems << problemText("Die Kalenderdatei „%1“ ist zu groß und wurde übersprungen.", name);
            continue;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            query.problems << problemText("Die Kalenderdatei „%1“ konnte nicht gelesen werden und wurde übersprungen.",
                                          name);
            continue;
        }
        readText(file.readAll(), name, start, end, query);
    }
    return query;
}

} // namespace brevaro
