#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/mp11/algorithm.hpp>

#include <optional>
#include <vector>

namespace brevaro {

// One planned workout within a week.
struct TrainingDay
{
    qint64 day = 0;
    QString title;
    QString type;
    qint64 durationMin = 0;
    QString intensity;
    std::vector<QString> instructions;
    std::optional<Timestamp> scheduledStart;

    friend bool operator==(const TrainingDay &, const TrainingDay &) = default;
};
BOOST_DESCRIBE_STRUCT(TrainingDay, (),
                      (day, title, type, durationMin, intensity, instructions, scheduledStart))

struct TrainingWeek
{
    qint64 week = 0;
    QString focus;
    std::vector<TrainingDay> workouts;
    QString coachNote;

    friend bool operator==(const TrainingWeek &, const TrainingWeek &) = default;
};
BOOST_DESCRIBE_STRUCT(TrainingWeek, (), (week, focus, workouts, coachNote))

struct TrainingPlan
{
    QString id;
    std::optional<QString> userId;
    QString title;
    QString goal;
    QString startDate;
    std::vector<TrainingWeek> weeks;
    QString status;
    Timestamp createdAt{};
    std::optional<Timestamp> updatedAt;

    // Only the exact status "active" marks the running plan.
    bool isActive() const { return status == QLatin1String("active"); }

    friend bool operator==(const TrainingPlan &, const TrainingPlan &) = default;
};
BOOST_DESCRIBE_STRUCT(TrainingPlan, (),
                      (id, userId, title, goal, startDate, weeks, status, createdAt, updatedAt))

// One completed workout. A check-in made on the device goes out with an empty id (or the id of
// the day's existing check-in) and no userId; the server's answer carries both.
struct TrainingCheckin
{
    QString id;
    std::optional<QString> userId;
    QString planId;
    qint64 week = 0;
    qint64 day = 0;
    Timestamp completedAt{};
    qint64 durationMin = 0;
    qint64 rpe = 0;
    std::optional<QString> notes;

    friend bool operator==(const TrainingCheckin &, const TrainingCheckin &) = default;
};
BOOST_DESCRIBE_STRUCT(TrainingCheckin, (),
                      (id, userId, planId, week, day, completedAt, durationMin, rpe, notes))

struct TrainingPlanRequest
{
    QString goal;
    qint64 weeks = 0;
    qint64 daysPerWeek = 0;
    qint64 sessionMinutes = 0;
    QString startDate;
};
BOOST_DESCRIBE_STRUCT(TrainingPlanRequest, (),
                      (goal, weeks, daysPerWeek, sessionMinutes, startDate))

struct TrainingPlanAdjustmentRequest
{
    QString message;
};
BOOST_DESCRIBE_STRUCT(TrainingPlanAdjustmentRequest, (), (message))

// A calendar feed of the plan that the device's calendar can subscribe to.
struct TrainingCalendarSubscription
{
    QString name;
    QString httpsUrl;
    QString webcalUrl;
    QString kind;
    bool readOnly = false;
    QString description;
};
BOOST_DESCRIBE_STRUCT(TrainingCalendarSubscription, (),
                      (name, httpsUrl, webcalUrl, kind, readOnly, description))

struct CalendarBusyInterval
{
    Timestamp startAt{};
    Timestamp endAt{};

    friend bool operator==(const CalendarBusyInterval &, const CalendarBusyInterval &) = default;
};
BOOST_DESCRIBE_STRUCT(CalendarBusyInterval, (), (startAt, endAt))

// Upload of the busy periods read from the device calendar; `busy` may be empty.
struct CalendarBusySyncRequest
{
    QString timezone;
    Timestamp rangeStart{};
    Timestamp rangeEnd{};
    std::vector<CalendarBusyInterval> busy;
};
BOOST_DESCRIBE_STRUCT(CalendarBusySyncRequest, (), (timezone, rangeStart, rangeEnd, busy))

// What the server holds of the user's busy times.
struct CalendarBusyStatus
{
    bool connected = false;
    std::optional<QString> timezone;
    std::optional<Timestamp> rangeStart;
    std::optional<Timestamp> rangeEnd;
    std::optional<Timestamp> lastSyncedAt;
    qint64 intervalCount = 0;
};
BOOST_DESCRIBE_STRUCT(CalendarBusyStatus, (),
                      (connected, timezone, rangeStart, rangeEnd, lastSyncedAt, intervalCount))

// The app's permission to read the device calendar; the case names are its text values.
enum class CalendarAccessState { notDetermined, denied, authorized };
BOOST_DESCRIBE_ENUM(CalendarAccessState, notDetermined, denied, authorized)

// Accepts exactly the three case names, case-sensitive. Compared as whole texts: a C-string
// comparison would stop at an embedded NUL and accept "denied" followed by anything.
inline std::optional<CalendarAccessState> calendarAccessStateFromText(const QString &text)
{
    std::optional<CalendarAccessState> state;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<CalendarAccessState>>([&](auto e) {
        if (text == QLatin1String(e.name))
            state = e.value;
    });
    return state;
}

inline QString calendarAccessStateText(CalendarAccessState state)
{
    return QString::fromLatin1(boost::describe::enum_to_string(state, ""));
}

} // namespace brevaro
