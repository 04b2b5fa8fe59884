/*
 * Two sheets of the training screen: one sends a typed change for a plan, one saves a check-in for
 * a planned session. Each is opened with its target (a plan id or a workout reference) and holds
 * the values being edited. On send or save it hands a TrainingFeature operation to the store's
 * action runner. It closes only when the runner reports success and the sheet still shows the same
 * target. The store's busy changes re-evaluate whether the button is enabled.
 */
#include "training/TrainingSheets.h"

#include "model/Iso8601.h"
#include "store/TorvaneStore.h"
#include "training/TrainingFeature.h"
#include "ui/Formatting.h"

#include <QPointer>

#include <algorithm>

namespace brevaro {

// ---- plan adjustment ----------------------------------------------------------------------------

PlanAdjustmentSheetModel::PlanAdjustmentSheetModel(TorvaneStore &store, TrainingFeature &feature, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
{
    connect(&store, &TorvaneStore::isBusyChanged, this, &PlanAdjustmentSheetModel::canSendChanged);
    // The store's status is shown as the note only after this sheet pressed send, so status text
    // from other actions stays hidden before that.
    connect(&store, &TorvaneStore::statusChanged, this, [this] {
        if (m_pressed)
            Q_EMIT noteChanged();
    });
}

QString PlanAdjustmentSheetModel::note() const
{
    return m_pressed ? m_store.status() : QString();
}

void PlanAdjustmentSheetModel::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void PlanAdjustmentSheetModel::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
    Q_EMIT canSendChanged();
}

bool PlanAdjustmentSheetModel::canSend() const
{
    return presented() && !m_message.trimmed().isEmpty() && !m_store.isBusy();
}

// Opening over an already open sheet replaces the plan, and clearing m_pressed keeps the last
// send's status from showing as the new note.
void PlanAdjustmentSheetModel::open(const QString &planID)
{
    setMessage({});
    m_planID = planID;
    m_pressed = false;
    Q_EMIT noteChanged();
    Q_EMIT presentedChanged();
    Q_EMIT canSendChanged();
}

void PlanAdjustmentSheetModel::close()
{
    // Closing an already closed sheet emits nothing.
    if (!m_planID)
        return;
    m_planID.reset();
    m_pressed = false;
    setMessage({});
    Q_EMIT noteChanged();
    Q_EMIT presentedChanged();
    Q_EMIT canSendChanged();
}

void PlanAdjustmentSheetModel::cancel()
{
    close();
}

void PlanAdjustmentSheetModel::send()
{
    // The task runs without being awaited. sendNow checks on its own that the sheet still exists
    // after its await.
    sendNow();
}

QCoro::Task<void> PlanAdjustmentSheetModel::sendNow()
{
    if (!m_planID)
        co_return;
    // The sheet may be destroyed while the request runs, so every member access after the await is
    // checked against self first.
    QPointer<PlanAdjustmentSheetModel> self(this);
    const QString planID = *m_planID;
    // Sent exactly as typed: the trim only decides whether the button is enabled.
    const QString message = m_message;
    TrainingFeature &feature = m_feature;
    // The plan id and message are copies, so editing or reopening the sheet during the run does
    // not change what is sent.
    TorvaneStore::Operation operation = [&feature, planID, message]() {
        return feature.adjustTrainingPlan(planID, message);
    };
    // Another action running: the runner sends nothing, and nothing is shown as sending.
    const bool sends = !m_store.isBusy();
    if (sends) {
        m_pressed = true;
        setSending(true);
        Q_EMIT sendStarted();
    }
    const bool done = co_await m_store.runAction(QStringLiteral("Trainingsplan anpassen"), true, std::move(operation));
    if (!self)
        co_return;
    if (sends)
        setSending(false);
    // If the sheet was closed or reopened for another plan while the request ran, it is left
    // alone. For example, open plan A, send, then reopen for plan B: m_planID is B, not A, so the
    // sheet stays open.
    if (done && m_planID == planID)
        close();
}

// ---- check-in -----------------------------------------------------------------------------------

CheckinSheetModel::CheckinSheetModel(TorvaneStore &store, TrainingFeature &feature, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
{
    connect(&store, &TorvaneStore::isBusyChanged, this, &CheckinSheetModel::canSaveChanged);
}

void CheckinSheetModel::setDuration(int minutes)
{
    // The value is clamped before the comparison, so a value that clamps to the current one emits
    // nothing.
    minutes = std::clamp(minutes, minimumDuration(), maximumDuration());
    if (minutes == m_duration)
        return;
    m_duration = minutes;
    Q_EMIT valuesChanged();
}

void CheckinSheetModel::setRpe(int rpe)
{
    // For example, 12 is stored as 10 and 0 as 1.
    rpe = std::clamp(rpe, 1, 10);
    if (rpe == m_rpe)
        return;
    m_rpe = rpe;
    Q_EMIT valuesChanged();
}

void CheckinSheetModel::setNotes(const QString &notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    Q_EMIT valuesChanged();
}

QString CheckinSheetModel::durationLabel() const
{
    return QStringLiteral("Dauer: ") + formatDuration(double(m_duration) * 60);
}

QString CheckinSheetModel::rpeLabel() const
{
    return QStringLiteral("Belastung RPE: ") + QString::number(m_rpe) + QStringLiteral(" / 10");
}

bool CheckinSheetModel::canSave() const
{
    return presented() && !m_store.isBusy();
}

void CheckinSheetModel::open(WorkoutReference reference)
{
    const std::optional<TrainingCheckin> &existing = reference.existing;
    // An existing check-in fills in its own duration and RPE. Otherwise the planned duration and
    // an RPE of 5 are used. Both are clamped, so a stored RPE of 15 opens as 10.
    m_duration = int(std::clamp<qint64>(existing ? existing->durationMin : reference.workout.durationMin,
                                        minimumDuration(), maximumDuration()));
    m_rpe = int(std::clamp<qint64>(existing ? existing->rpe : 5, 1, 10));
    m_notes = existing ? existing->notes.value_or(QString()) : QString();
    m_reference = std::move(reference);
    Q_EMIT valuesChanged();
    Q_EMIT presentedChanged();
    Q_EMIT canSaveChanged();
}

void CheckinSheetModel::close()
{
    if (!m_reference)
        return;
    m_reference.reset();
    Q_EMIT presentedChanged();
    Q_EMIT canSaveChanged();
}

void CheckinSheetModel::cancel()
{
    close();
}

TrainingCheckin CheckinSheetModel::builtCheckin() const
{
    TrainingCheckin checkin;
    if (!m_reference)
        return checkin;
    // An existing check-in keeps its id. A new one gets an empty id.
    checkin.id = m_reference->existing ? m_reference->existing->id : QString();
    checkin.planId = m_reference->planId;
    checkin.week = m_reference->week;
    checkin.day = m_reference->workout.day;
    // The clock's time is floored to whole milliseconds.
    checkin.completedAt = std::chrono::floor<std::chrono::milliseconds>(m_feature.clock().now());
    checkin.durationMin = m_duration;
    checkin.rpe = m_rpe;
    checkin.notes = m_notes;
    return checkin;
}

void CheckinSheetModel::save()
{
    saveNow();
}

QCoro::Task<void> CheckinSheetModel::saveNow()
{
    if (!m_reference)
        co_return;
    QPointer<CheckinSheetModel> self(this);
    // Built at the press: completedAt is the moment of the press, not of the request.
    const TrainingCheckin checkin = builtCheckin();
    const QString reference = m_reference->id();
    TrainingFeature &feature = m_feature;
    TorvaneStore::Operation operation = [&feature, checkin]() { return feature.saveTrainingCheckin(checkin); };
    const bool done = co_await m_store.runAction(QStringLiteral("Trainingseintrag"), true, std::move(operation));
    // The sheet is matched by its reference string, so a sheet reopened on another session during
    // the save stays open.
    if (self && done && m_reference && m_reference->id() == reference)
        close();
}

} // namespace brevaro
