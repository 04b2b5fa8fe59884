#pragma once

#include "model/RecordListModel.h"
#include "training/TrainingRows.h"
#include "training/TrainingFeature.h"
#include "training/TrainingSheets.h"
#include "ui/TrainingProgressChartModel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class TorvaneStore;

// The training screen: the form that has the coach compute a week, the progress of the check-ins,
// one card per plan with its weeks and sessions, the adjustment and check-in sheets and the
// question before a week is deleted. Draws only from the feature's plans and check-ins; keeps of
// its own the unsent goal (per account in the settings), the steppers and which weeks are open.
class TrainingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the store and the training feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY goalChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY minutesChanged)
    Q_PROPERTY(QString daysLabel READ daysLabel NOTIFY daysChanged)
    Q_PROPERTY(QString minutesLabel READ minutesLabel NOTIFY minutesChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY canGenerateChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY checkinsChanged)
    Q_PROPERTY(QString progressCount READ progressCount NOTIFY checkinsChanged)
    Q_PROPERTY(QString progressDuration READ progressDuration NOTIFY checkinsChanged)
    Q_PROPERTY(brevaro::TrainingProgressChartModel *progressChart READ progressChart CONSTANT)
    Q_PROPERTY(QAbstractListModel *plans READ plansModel CONSTANT)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY plansChanged)
    Q_PROPERTY(bool planActionsEnabled READ planActionsEnabled NOTIFY canGenerateChanged)
    Q_PROPERTY(bool deletionPending READ deletionPending NOTIFY deletionPendingChanged)
    Q_PROPERTY(bool replacementPending READ replacementPending NOTIFY replacementPendingChanged)
    Q_PROPERTY(QString replacementMessage READ replacementMessage NOTIFY replacementPendingChanged)
    // How this screen's last action went ("Coach hat die Trainingswoche angepasst"); empty before.
    Q_PROPERTY(QString actionNote READ actionNote NOTIFY actionNoteChanged)
    Q_PROPERTY(brevaro::PlanAdjustmentSheetModel *adjustment READ adjustment CONSTANT)
    Q_PROPERTY(brevaro::CheckinSheetModel *checkin READ checkin CONSTANT)
    Q_PROPERTY(brevaro::TrainingFeature *feature READ feature CONSTANT)

public:
    static constexpr int minimumDays = 2;
    static constexpr int maximumDays = 7;
    static constexpr int minimumMinutes = 15;
    static constexpr int maximumMinutes = 180;
    static constexpr int minutesStep = 5;

    TrainingViewModel(TorvaneStore &store, TrainingFeature &feature, QObject *parent = nullptr);

    QString title() const { return QStringLiteral("Training"); }
    QString goal() const { return m_goal; }
    void setGoal(const QString &goal);
    int days() const { return m_days; }
    void setDays(int days);
    int minutes() const { return m_minutes; }
    void setMinutes(int minutes);
    QString daysLabel() const;
    QString minutesLabel() const;
    bool canGenerate() const;
    bool showsProgress() const;
    QString progressCount() const;
    QString progressDuration() const;
    TrainingProgressChartModel *progressChart() const { return m_progressChart; }
    const std::vector<TrainingPlanRow> &plans() const { return m_plans.rows(); }
    QAbstractListModel *plansModel() { return &m_plans; }
    bool showsEmptyState() const { return m_plans.rows().empty(); }
    bool planActionsEnabled() const;
    bool deletionPending() const { return m_planPendingDeletion.has_value(); }
    // "Woche erstellen" while a plan runs: the server ends that plan, so it is asked first.
    bool replacementPending() const { return m_replacedPlan.has_value(); }
    QString replacementMessage() const;
    QString actionNote() const;
    PlanAdjustmentSheetModel *adjustment() const { return m_adjustment; }
    CheckinSheetModel *checkin() const { return m_checkin; }
    TrainingFeature *feature() const { return &m_feature; }

    // "brevaro.training-goal-draft." and the signed-in user's id, or "local".
    QString goalDraftKey() const;
    // Runs when the screen is shown: an empty field takes the draft, else the profile's goal.
    void restoreGoalDraft();

    // Generates at once, or first asks while a plan runs.
    Q_INVOKABLE void generatePlan();
    Q_INVOKABLE void confirmGenerate();
    Q_INVOKABLE void cancelGenerate();
    // The generation as a task (tests await it).
    QCoro::Task<void> generatePlanNow();
    Q_INVOKABLE void endPlan(const QString &planID);
    Q_INVOKABLE void askToDeleteWeek(const QString &planID);
    Q_INVOKABLE void confirmDeleteWeek();
    Q_INVOKABLE void cancelDeleteWeek();
    Q_INVOKABLE void openAdjustment(const QString &planID);
    // `reference` is a day row's "planId:week:day".
    Q_INVOKABLE void openCheckin(const QString &reference);
    Q_INVOKABLE void toggleWeek(const QString &key);

    // The check-in of a session, looked up by "planId:week:day".
    const TrainingCheckin *checkinFor(const QString &planID, qint64 week, qint64 day) const;
    std::optional<WorkoutReference> workoutReference(const QString &reference) const;
    // The abbreviated planned start of a session in the current locale.
    static QString scheduledText(Timestamp start);

Q_SIGNALS:
    void goalChanged();
    void daysChanged();
    void minutesChanged();
    void canGenerateChanged();
    void checkinsChanged();
    void plansChanged();
    void deletionPendingChanged();
    void replacementPendingChanged();
    void actionNoteChanged();

private:
    // From now on the screen shows how its actions go.
    void noteAction();
    void rebuildCheckins();
    void rebuildPlans();
    void storeGoalDraft();

    TorvaneStore &m_store;
    TrainingFeature &m_feature;
    QString m_goal;
    int m_days = 3;
    int m_minutes = 45;
    bool m_ranAction = false;
    std::optional<QString> m_planPendingDeletion;
    // The title of the running plan that a new week would end, while that is asked.
    std::optional<QString> m_replacedPlan;
    QSet<QString> m_expandedWeeks;
    // The first check-in of each "planId:week:day", into the feature's list.
    QHash<QString, std::size_t> m_checkinIndex;
    TrainingProgressChartModel *m_progressChart;
    RowList<TrainingPlanRow> m_plans;
    PlanAdjustmentSheetModel *m_adjustment;
    CheckinSheetModel *m_checkin;
};

} // namespace brevaro
