#pragma once

#include "model/TrainingRecords.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

// The rows the training screen shows. A plan row carries its weeks and a week its days, each a
// declared type; QML reaches them through the plan list's roles.
namespace brevaro {

// One planned session of a week.
struct TrainingDayRow
{
    // "planId:week:day", what the check-in sheet is opened with.
    QString reference;
    // "Tag 2 · Lockerer Lauf"
    QString heading;
    // "00:45:00 · locker"
    QString detail;
    // The planned start, abbreviated; empty without one.
    QString scheduled;
    bool checkedIn = false;
    QString checkSymbol;
    // "Abschließen" or "Check-in".
    QString buttonText;
    std::vector<QString> instructions;
    bool operator==(const TrainingDayRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(TrainingDayRow, (),
                      (reference, heading, detail, scheduled, checkedIn, checkSymbol, buttonText, instructions))

// One week of a plan: a collapsible group, collapsed at first.
struct TrainingWeekRow
{
    // "planId:week", what toggling names.
    QString key;
    // "Woche 1"
    QString title;
    QString focus;
    bool expanded = false;
    std::vector<TrainingDayRow> days;
    QString coachNote;
    // A divider follows every week but the plan's last.
    bool divider = false;
    bool operator==(const TrainingWeekRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(TrainingWeekRow, (), (key, title, focus, expanded, days, coachNote, divider))

// One plan card.
struct TrainingPlanRow
{
    QString id;
    QString title;
    QString goal;
    QString status;
    // "Start 2026-12-07 · 4 Wochen"
    QString startLine;
    // Only a running plan offers its actions.
    bool active = false;
    std::vector<TrainingWeekRow> weeks;
    bool operator==(const TrainingPlanRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(TrainingPlanRow, (), (id, title, goal, status, startLine, active, weeks))

// The identity of one planned session, and its check-in when there is one.
struct WorkoutReference
{
    QString planId;
    qint64 week = 0;
    TrainingDay workout;
    std::optional<TrainingCheckin> existing;

    // "planId:week:day"
    QString id() const { return workoutKey(planId, week, workout.day); }
    static QString workoutKey(const QString &planId, qint64 week, qint64 day)
    {
        return planId + u':' + QString::number(week) + u':' + QString::number(day);
    }
};

} // namespace brevaro
