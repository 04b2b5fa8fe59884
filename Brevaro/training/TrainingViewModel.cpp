/*
 * Mirrors the training feature's plans and check-ins into a row model, a progress chart and a
 * check-in index, and keeps the form's goal, days and minutes. The constructor rebuilds on the
 * feature's signals, always check-ins before plans, because each plan row asks `checkinFor`
 * whether its session is done and that reads the index. Generating, ending a plan and deleting a
 * week all run through `m_store.runAction`. When the store is idle at the press, `noteAction` runs
 * first, so `actionNote` follows the store's status from then on.
 */
#include "training/TrainingViewModel.h"

#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "training/TrainingFeature.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <numeric>

namespace brevaro {

TrainingViewModel::TrainingViewModel(TorvaneStore &store, TrainingFeature &feature, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
    , m_progressChart(new TrainingProgressChartModel(this))
    , m_plans(this)
    , m_adjustment(new PlanAdjustmentSheetModel(store, feature, this))
    , m_checkin(new CheckinSheetModel(store, feature, this))
{
    m_plans.setObjectName(QStringLiteral("plans"));
    // Both store flags feed `canGenerate` and `planActionsEnabled`, which share the
    // `canGenerateChanged` notification.
    for (auto signal : {&TorvaneStore::isBusyChanged, &TorvaneStore::isDemoSessionChanged})
        connect(&store, signal, this, &TrainingViewModel::canGenerateChanged);
    // Check-ins first: the plan rows take their done state from the freshly rebuilt index.
    connect(&feature, &TrainingFeature::trainingCheckinsChanged, this, [this] {
        rebuildCheckins();
        rebuildPlans();
    });
    connect(&feature, &TrainingFeature::trainingPlansChanged, this, &TrainingViewModel::rebuildPlans);
    // A send from the adjustment sheet counts as this screen's action, so its outcome shows in
    // `actionNote`.
    connect(m_adjustment, &PlanAdjustmentSheetModel::sendStarted, this, &TrainingViewModel::noteAction);
    rebuildCheckins();
    rebuildPlans();
    // Runs last, after the rows exist; `setGoal` writes the restored text back as the draft.
    restoreGoalDraft();
}

// ---- form ---------------------------------------------------------------------------------------

QString TrainingViewModel::goalDraftKey() const
{
    const std::optional<QString> user = m_store.currentUserID();
    // With no signed-in user the key is "brevaro.training-goal-draft.local", so drafts of
    // different accounts never mix.
    return QStringLiteral("brevaro.training-goal-draft.") + user.value_or(QStringLiteral("local"));
}

void TrainingViewModel::restoreGoalDraft()
{
    // A goal already in the field is kept; only an empty field is filled.
    if (!m_goal.isEmpty())
        return;
    const QString draft = m_store.settings().value(goalDraftKey()).toString();
    // An empty draft falls back to the profile's goal; when that is empty too, `setGoal` sees no
    // change and does nothing.
    setGoal(draft.isEmpty() ? m_store.profile().goal : draft);
}

void TrainingViewModel::setGoal(const QString &goal)
{
    // An unchanged value neither rewrites the settings nor emits.
    if (goal == m_goal)
        return;
    m_goal = goal;
    // Every edit is stored at once, so an unsent goal survives leaving the screen.
    storeGoalDraft();
    Q_EMIT goalChanged();
    Q_EMIT canGenerateChanged();
}

void TrainingViewModel::storeGoalDraft()
{
    m_store.settings().setValue(goalDraftKey(), m_goal);
}

void TrainingViewModel::setDays(int days)
{
    // Out-of-range values are pulled to the bounds, e.g. 9 becomes 7 and 0 becomes 2.
    days = std::clamp(days, minimumDays, maximumDays);
    if (days == m_days)
        return;
    m_days = days;
    Q_EMIT daysChanged();
}

void TrainingViewModel::setMinutes(int minutes)
{
    // Rounds down to a 5-minute step counted from 15, then clamps: 47 gives 15 + 32/5*5 = 45; 8
    // gives 15 + (-7)/5*5 = 10, clamped to 15; 200 gives 200, clamped to 180.
    minutes = std::clamp(minimumMinutes + (minutes - minimumMinutes) / minutesStep * minutesStep, minimumMinutes,
                         maximumMinutes);
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    Q_EMIT minutesChanged();
}

QString TrainingViewModel::daysLabel() const
{
    return QString::number(m_days) + QStringLiteral(" Tage pro Woche");
}

QString TrainingViewModel::minutesLabel() const
{
    // Minutes are turned into seconds for `formatDuration`, e.g. 45 gives 2700.
    return formatDuration(double(m_minutes) * 60) + QStringLiteral(" pro Einheit");
}

bool TrainingViewModel::canGenerate() const
{
    // A goal of only spaces counts as empty; a running action or a demo session also blocks
    // generation.
    return !m_goal.trimmed().isEmpty() && !m_store.isBusy() && !m_store.isDemoSession();
}

bool TrainingViewModel::planActionsEnabled() const
{
    return !m_store.isBusy() && !m_store.isDemoSession();
}

void TrainingViewModel::generatePlan()
{
    const auto &plans = m_feature.trainingPlans();
    // Only the first active plan is looked at; without one the week is generated without asking.
    const auto running = std::find_if(plans.begin(), plans.end(), [](const TrainingPlan &p) { return p.isActive(); });
    if (running == plans.end()) {
        generatePlanNow();
        return;
    }
    // The title is kept for the question text; `replacementPending` turns true until confirm or
    // cancel.
    m_replacedPlan = running->title;
    Q_EMIT replacementPendingChanged();
}

QString TrainingViewModel::replacementMessage() const
{
    if (!m_replacedPlan)
        return {};
    // A plan with a blank title is named generically instead of showing empty quotes.
    const QString plan = m_replacedPlan->trimmed().isEmpty() ? QStringLiteral("den laufenden Plan")
                                                             : QStringLiteral("„") + *m_replacedPlan + QStringLiteral("“");
    return QStringLiteral("Eine neue Woche beendet ") + plan
        + QStringLiteral("; er wird danach als abgeschlossen geführt. Check-ins, Messwerte und absolvierte Workouts "
                         "bleiben erhalten.");
}

void TrainingViewModel::confirmGenerate()
{
    if (!m_replacedPlan)
        return;
    // Clears the pending question before the generation starts, so the dialog closes first.
    cancelGenerate();
    generatePlanNow();
}

void TrainingViewModel::cancelGenerate()
{
    if (!m_replacedPlan)
        return;
    m_replacedPlan.reset();
    Q_EMIT replacementPendingChanged();
}

QCoro::Task<void> TrainingViewModel::generatePlanNow()
{
    // The form values are copied and captured by value, so edits made while the action runs do not
    // change the request.
    const QString goal = m_goal.trimmed();
    const int days = m_days;
    const int minutes = m_minutes;
    // The profile takes the goal even when another action runs and nothing is sent.
    UserProfile profile = m_store.profile();
    profile.goal = goal;
    m_store.setProfile(std::move(profile));
    TrainingFeature &feature = m_feature;
    TorvaneStore::Operation operation = [&feature, goal, days, minutes]() {
        return feature.generateTrainingPlan(goal, 1, days, minutes);
    };
    // Only a press that finds the store idle starts following the status.
    if (!m_store.isBusy())
        noteAction();
    co_await m_store.runAction(QStringLiteral("Trainingsplan"), true, std::move(operation));
}

// ---- progress -----------------------------------------------------------------------------------

bool TrainingViewModel::showsProgress() const
{
    // Empty check-ins hide the progress section.
    return !m_feature.trainingCheckins().empty();
}

QString TrainingViewModel::progressCount() const
{
    const std::size_t count = m_feature.trainingCheckins().size();
    // "1 Einheit" is the only singular; 0 and every other count take the plural.
    return count == 1 ? QStringLiteral("1 Einheit") : QString::number(count) + QStringLiteral(" Einheiten");
}

QString TrainingViewModel::progressDuration() const
{
    const auto &checkins = m_feature.trainingCheckins();
    // Sums in 64 bits from a `qint64` zero; two check-ins of 30 and 45 minutes give 75 minutes,
    // shown from 4500 seconds.
    const qint64 minutes = std::accumulate(checkins.begin(), checkins.end(), qint64(0),
                                           [](qint64 sum, const TrainingCheckin &c) { return sum + c.durationMin; });
    return formatDuration(double(minutes) * 60);
}

void TrainingViewModel::rebuildCheckins()
{
    const auto &checkins = m_feature.trainingCheckins();
    // The index holds positions into the feature's list, so it must be rebuilt whenever that list
    // changes; stale positions would point at other check-ins.
    m_checkinIndex.clear();
    m_checkinIndex.reserve(qsizetype(checkins.size()));
    // QHash::insert would let a later check-in of the same session replace the first.
    for (std::size_t i = 0; i < checkins.size(); ++i) {
        const QString key = WorkoutReference::workoutKey(checkins[i].planId, checkins[i].week, checkins[i].day);
        if (!m_checkinIndex.contains(key))
            m_checkinIndex.insert(key, i);
    }
    // The chart gets the whole list, duplicates included.
    m_progressChart->setCheckins(checkins);
    Q_EMIT checkinsChanged();
}

const TrainingCheckin *TrainingViewModel::checkinFor(const QString &planID, qint64 week, qint64 day) const
{
    // The first check-in of a session wins: the index keeps the first position it saw.
    const auto found = m_checkinIndex.constFind(WorkoutReference::workoutKey(planID, week, day));
    if (found == m_checkinIndex.cend())
        return nullptr;
    // The pointer is into the feature's list and stays valid only until that list changes.
    return &m_feature.trainingCheckins()[*found];
}

// ---- plans --------------------------------------------------------------------------------------

QString TrainingViewModel::scheduledText(Timestamp start)
{
    // Stored timestamps are shown in local time.
    return formatDateTime(toQDateTime(start).toLocalTime(), DateStyle::Abbreviated, TimeStyle::Shortened);
}

void TrainingViewModel::rebuildPlans()
{
    std::vector<TrainingPlanRow> rows;
    for (const TrainingPlan &plan : m_feature.trainingPlans()) {
        TrainingPlanRow row;
        row.id = plan.id;
        row.title = plan.title;
        row.goal = plan.goal;
        row.status = plan.status;
        // E.g. "Start " + the formatted start day + " · 4 Wochen" for a plan with four weeks.
        row.startLine = QStringLiteral("Start ") + formatDayText(plan.startDate, true) + QStringLiteral(" · ")
                        + QString::number(plan.weeks.size()) + QStringLiteral(" Wochen");
        row.active = plan.isActive();
        // The week number of the last week; every other week gets a divider. A plan without weeks
        // uses 0 and builds no week rows.
        const qint64 lastWeek = plan.weeks.empty() ? 0 : plan.weeks.back().week;
        for (const TrainingWeek &week : plan.weeks) {
            TrainingWeekRow weekRow;
            // "planId:week" is the key `toggleWeek` receives; openness lives in `m_expandedWeeks`,
            // so it survives every rebuild.
            weekRow.key = plan.id + u':' + QString::number(week.week);
            weekRow.title = QStringLiteral("Woche ") + QString::number(week.week);
            weekRow.focus = week.focus;
            weekRow.expanded = m_expandedWeeks.contains(weekRow.key);
            weekRow.coachNote = week.coachNote;
            weekRow.divider = week.week != lastWeek;
            for (const TrainingDay &day : week.workouts) {
                // A session counts as done as soon as any check-in exists for its plan, week and
                // day.
                const bool done = checkinFor(plan.id, week.week, day.day) != nullptr;
                TrainingDayRow dayRow;
                dayRow.reference = WorkoutReference::workoutKey(plan.id, week.week, day.day);
                dayRow.heading = QStringLiteral("Tag ") + QString::number(day.day) + QStringLiteral(" · ") + day.title;
                dayRow.detail = formatDuration(double(day.durationMin) * 60) + QStringLiteral(" · ") + day.intensity;
                dayRow.scheduled = day.scheduledStart ? scheduledText(*day.scheduledStart) : QString();
                dayRow.checkedIn = done;
                dayRow.checkSymbol = done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
                dayRow.buttonText = done ? QStringLiteral("Check-in") : QStringLiteral("Abschließen");
                dayRow.instructions = day.instructions;
                weekRow.days.push_back(std::move(dayRow));
            }
            row.weeks.push_back(std::move(weekRow));
        }
        rows.push_back(std::move(row));
    }
    // `plansChanged` only drives `showsEmptyState`, so it fires only when the list turns empty or
    // non-empty; other changes reach the view through `setRows`.
    const bool wasEmpty = m_plans.rows().empty();
    m_plans.setRows(std::move(rows));
    if (wasEmpty != m_plans.rows().empty())
        Q_EMIT plansChanged();
}

void TrainingViewModel::toggleWeek(const QString &key)
{
    // `remove` reports whether the key was there; when it was not, the week is opened instead of
    // closed.
    if (!m_expandedWeeks.remove(key))
        m_expandedWeeks.insert(key);
    // Rebuilds all rows so the changed `expanded` flag reaches the view.
    rebuildPlans();
}

std::optional<WorkoutReference> TrainingViewModel::workoutReference(const QString &reference) const
{
    // A linear search; the first session whose key matches is returned.
    for (const TrainingPlan &plan : m_feature.trainingPlans()) {
        for (const TrainingWeek &week : plan.weeks) {
            for (const TrainingDay &day : week.workouts) {
                if (WorkoutReference::workoutKey(plan.id, week.week, day.day) != reference)
                    continue;
                WorkoutReference found{plan.id, week.week, day, std::nullopt};
                // The stored check-in is attached, so the sheet can start from it instead of the
                // plan.
                if (const TrainingCheckin *existing = checkinFor(plan.id, week.week, day.day))
                    found.existing = *existing;
                return found;
            }
        }
    }
    return std::nullopt;
}

void TrainingViewModel::openCheckin(const QString &reference)
{
    // An unknown reference leaves the sheet closed.
    if (std::optional<WorkoutReference> found = workoutReference(reference))
        m_checkin->open(std::move(*found));
}

void TrainingViewModel::noteAction()
{
    // Connects only once; a second connection would emit `actionNoteChanged` twice per status
    // change.
    if (!m_ranAction) {
        m_ranAction = true;
        connect(&m_store, &TorvaneStore::statusChanged, this, &TrainingViewModel::actionNoteChanged);
    }
    Q_EMIT actionNoteChanged();
}

QString TrainingViewModel::actionNote() const
{
    // Empty until this screen has started an action.
    return m_ranAction ? m_store.status() : QString();
}

void TrainingViewModel::openAdjustment(const QString &planID)
{
    m_adjustment->open(planID);
}

void TrainingViewModel::endPlan(const QString &planID)
{
    TrainingFeature &feature = m_feature;
    TorvaneStore::Operation operation = [&feature, planID]() { return feature.endTrainingPlan(planID); };
    if (!m_store.isBusy())
        noteAction();
    // The task is not awaited; its outcome reaches the screen only through the store's status.
    m_store.runAction(QStringLiteral("Trainingsplan beenden"), true, std::move(operation));
}

void TrainingViewModel::askToDeleteWeek(const QString &planID)
{
    // A second request replaces the plan that was pending before.
    m_planPendingDeletion = planID;
    Q_EMIT deletionPendingChanged();
}

void TrainingViewModel::cancelDeleteWeek()
{
    if (!m_planPendingDeletion)
        return;
    m_planPendingDeletion.reset();
    Q_EMIT deletionPendingChanged();
}

void TrainingViewModel::confirmDeleteWeek()
{
    if (!m_planPendingDeletion)
        return;
    // Copied first, because `cancelDeleteWeek` resets the optional it comes from.
    const QString planID = *m_planPendingDeletion;
    // Closes the question before the deletion runs.
    cancelDeleteWeek();
    TrainingFeature &feature = m_feature;
    TorvaneStore::Operation operation = [&feature, planID]() { return feature.deleteTrainingWeek(planID); };
    if (!m_store.isBusy())
        noteAction();
    m_store.runAction(QStringLiteral("Trainingswoche löschen"), true, std::move(operation));
}

} // namespace brevaro
