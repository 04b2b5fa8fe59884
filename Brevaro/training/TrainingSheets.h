#pragma once

#include "training/TrainingRows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace brevaro {

class TorvaneStore;
class TrainingFeature;

// "Coach-Chat & Anpassung": the message to the coach about the current week of a running plan.
// Shown while `presented`; closes itself only when the adjustment succeeded.
class PlanAdjustmentSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the training screen")
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    // Between the press and the answer; the sheet stays on top of the window's busy layer.
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // After a press, how the send goes: running, then the failure the sheet stays open with.
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)

public:
    PlanAdjustmentSheetModel(TorvaneStore &store, TrainingFeature &feature, QObject *parent = nullptr);

    bool presented() const { return m_planID.has_value(); }
    const std::optional<QString> &planID() const { return m_planID; }
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    bool canSend() const;
    bool sending() const { return m_sending; }
    QString note() const;

    // Each presentation starts with an empty message.
    void open(const QString &planID);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void send();
    // The send as a task (tests await it).
    QCoro::Task<void> sendNow();

Q_SIGNALS:
    void presentedChanged();
    void messageChanged();
    void canSendChanged();
    void sendingChanged();
    void noteChanged();
    // A press that sends (the screen then shows how it ended).
    void sendStarted();

private:
    void close();
    void setSending(bool sending);

    TorvaneStore &m_store;
    TrainingFeature &m_feature;
    std::optional<QString> m_planID;
    QString m_message;
    bool m_sending = false;
    bool m_pressed = false;
};

// "Training abschließen": duration, exertion and a private note of one planned session.
// Shown while `presented`; closes itself only when the check-in was saved, and a closed sheet
// saves nothing, so one press can never store two check-ins.
class CheckinSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the training screen")
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)
    Q_PROPERTY(QString workoutTitle READ workoutTitle NOTIFY presentedChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY valuesChanged)
    Q_PROPERTY(int rpe READ rpe WRITE setRpe NOTIFY valuesChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY valuesChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY valuesChanged)
    Q_PROPERTY(QString rpeLabel READ rpeLabel NOTIFY valuesChanged)
    Q_PROPERTY(int minimumDuration READ minimumDuration CONSTANT)
    Q_PROPERTY(int maximumDuration READ maximumDuration CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)

public:
    CheckinSheetModel(TorvaneStore &store, TrainingFeature &feature, QObject *parent = nullptr);

    bool presented() const { return m_reference.has_value(); }
    const std::optional<WorkoutReference> &reference() const { return m_reference; }
    QString workoutTitle() const { return m_reference ? m_reference->workout.title : QString(); }
    int duration() const { return m_duration; }
    void setDuration(int minutes);
    int rpe() const { return m_rpe; }
    void setRpe(int rpe);
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    QString durationLabel() const;
    QString rpeLabel() const;
    static int minimumDuration() { return 1; }
    static int maximumDuration() { return 600; }
    bool canSave() const;

    // Starts from the stored check-in when there is one, else from the plan.
    void open(WorkoutReference reference);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void save();
    // The save as a task (tests await it).
    QCoro::Task<void> saveNow();
    // The check-in a press would send now.
    TrainingCheckin builtCheckin() const;

Q_SIGNALS:
    void presentedChanged();
    void valuesChanged();
    void canSaveChanged();

private:
    void close();

    TorvaneStore &m_store;
    TrainingFeature &m_feature;
    std::optional<WorkoutReference> m_reference;
    int m_duration = 1;
    int m_rpe = 5;
    QString m_notes;
};

} // namespace brevaro
