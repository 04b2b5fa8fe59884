#pragma once

#include "model/TrainingRecords.h"
#include "model/WallClock.h"
#include "platform/calendar/CalendarPermission.h"
#include "platform/calendar/SchemeHandlers.h"
#include "store/FeatureHooks.h"
#include "training/CalendarBusyReader.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevaro {

class TorvaneStore;

// Training plans, check-ins, the calendar busy times and the training calendar subscription: the
// feature's state (the plans and check-ins of the server, its account of the busy times, the
// calendar permission) and the operations that change it. Built by the app object after the store,
// destroyed before it; attaches itself as the store's calendar hooks and detaches when it goes.
// Main thread only; the calendar is read on a worker.
class TrainingFeature final : public QObject, public CalendarHooks
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the app object")
    // For the profile: the permission ("notDetermined", "denied", "authorized"), a German line
    // about it and about the last upload, the question on the app's own prompt (a dialog shows
    // while it is pending and answers through answerCalendarPrompt).
    Q_PROPERTY(QString calendarAccessName READ calendarAccessName NOTIFY calendarAccessChanged)
    Q_PROPERTY(QString calendarStatusText READ calendarStatusText NOTIFY calendarStatusTextChanged)
    Q_PROPERTY(QStringList calendarProblems READ calendarProblems NOTIFY calendarProblemsChanged)
    Q_PROPERTY(bool calendarPromptPending READ calendarPromptPending NOTIFY calendarPromptChanged)
    Q_PROPERTY(QString calendarPromptTitle READ calendarPromptTitle CONSTANT)
    Q_PROPERTY(QString calendarPromptMessage READ calendarPromptMessage CONSTANT)

public:
    struct Platform {
        CalendarPermission &permission;
        std::shared_ptr<const CalendarEventSource> calendar;
        UrlOpener &opener;
    };

    // `clock` gives a new plan's start date and the busy range.
    TrainingFeature(TorvaneStore &store, Platform platform, WallClock clock = {}, QObject *parent = nullptr);
    ~TrainingFeature() override;

    // ---- state ----------------------------------------------------------------------------------
    const std::vector<TrainingPlan> &trainingPlans() const { return m_trainingPlans; }
    const std::vector<TrainingCheckin> &trainingCheckins() const { return m_trainingCheckins; }
    const std::optional<CalendarBusyStatus> &calendarBusyStatus() const { return m_calendarBusyStatus; }
    CalendarAccessState calendarAccess() const override { return m_calendarAccess; }
    void setTrainingPlans(std::vector<TrainingPlan> plans);
    void setTrainingCheckins(std::vector<TrainingCheckin> checkins);
    void setCalendarBusyStatus(std::optional<CalendarBusyStatus> status);
    void setCalendarAccess(CalendarAccessState access);
    QString calendarAccessName() const { return calendarAccessStateText(m_calendarAccess); }
    QString calendarStatusText() const;
    const QStringList &calendarProblems() const { return m_calendarProblems; }
    CalendarAccessPrompt *calendarPrompt() { return &m_permission.prompt(); }
    bool calendarPromptPending() const { return m_permission.prompt().pending(); }
    QString calendarPromptTitle() const { return m_permission.prompt().title(); }
    QString calendarPromptMessage() const { return m_permission.prompt().message(); }
    // The user's answer on the app's own prompt.
    Q_INVOKABLE void answerCalendarPrompt(bool granted) { m_permission.prompt().answer(granted); }
    TorvaneStore &store() { return m_store; }

    // ---- plan operations (run them through the store's action runner) ---------------------------
    // Each sends one request and reloads what it changed. A reload that fails after the request
    // succeeded does not fail the operation: the change stands, the status says so and names the
    // failed reload, and the sheet that started it closes (a retry would write twice).
    QCoro::Task<void> generateTrainingPlan(QString goal, int weeks, int daysPerWeek, int sessionMinutes);
    QCoro::Task<void> adjustTrainingPlan(QString planID, QString message);
    QCoro::Task<void> endTrainingPlan(QString planID);
    QCoro::Task<void> deleteTrainingWeek(QString planID);
    QCoro::Task<void> saveTrainingCheckin(TrainingCheckin checkin);

    // ---- calendar -------------------------------------------------------------------------------
    // Never fail to their caller; errors reach the store's error handler.
    // `askAgain` asks even when the user decided before (the profile's way to change the decision).
    QCoro::Task<void> requestCalendarAccess(bool askAgain = false);
    QCoro::Task<void> syncCalendarBusyTimes(bool requestAccess) override;
    // For QML (the profile): asks for access and uploads, or uploads.
    Q_INVOKABLE void startCalendarAccessRequest(bool askAgain = false);
    Q_INVOKABLE void startCalendarSync();

    // ---- subscription ---------------------------------------------------------------------------
    // Run through the action runner ("Trainingskalender"). Only webcal and webcals addresses are
    // handed to the desktop.
    QCoro::Task<void> openTrainingCalendarSubscription();
    Q_INVOKABLE void startTrainingCalendarSubscription();
    static bool isSubscriptionAddress(const QUrl &address);

    // ---- hooks ----------------------------------------------------------------------------------
    std::vector<DataReloadBatch::Reload> dataLoaders() override;

    // "%04d-%02d-%02d" of the local date of `now`.
    static QString startDateText(const QDateTime &now);
    const WallClock &clock() const { return m_clock; }

Q_SIGNALS:
    void trainingPlansChanged();
    void trainingCheckinsChanged();
    void calendarBusyStatusChanged();
    void calendarAccessChanged();
    void calendarStatusTextChanged();
    void calendarProblemsChanged();
    void calendarPromptChanged();

private:
    struct Session
    {
        QUuid generation;
        std::optional<QString> userID;
    };
    Session session() const;
    QCoro::Task<void> reloadPlans(Session session);
    QCoro::Task<void> reloadCheckins(Session session);
    QCoro::Task<void> reloadPlansAndProfile(Session session);
    QCoro::Task<void> reloadPlansThenCheckins(Session session);
    // After a write the server took: the reload, then `successText` as the status (when
    // `writesStatus`), or the reload's failure reported apart from the write's success.
    using Reload = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> afterWrite(Reload reload, QString successText, bool writesStatus);
    // Keeps a successful write's result when a reload after it failed.
    void reportReloadFailure(std::exception_ptr failure, const QString &successText);
    QDateTime now() const;
    template <class Result>
    static QCoro::Task<void> loadForRefresh(QPointer<TrainingFeature> self, Session session, APIClient client,
                                            std::stop_token stop,
                                            std::function<QCoro::Task<Result>(const APIClient &)> fetch,
                                            void (TrainingFeature::*publish)(Result));
    static QCoro::Task<std::optional<CalendarBusyStatus>> fetchStatus(const APIClient &client);

    TorvaneStore &m_store;
    CalendarPermission &m_permission;
    CalendarBusyReader m_reader;
    UrlOpener &m_opener;
    WallClock m_clock;
    std::vector<TrainingPlan> m_trainingPlans;
    std::vector<TrainingCheckin> m_trainingCheckins;
    std::optional<CalendarBusyStatus> m_calendarBusyStatus;
    CalendarAccessState m_calendarAccess = CalendarAccessState::notDetermined;
    QStringList m_calendarProblems;
};

} // namespace brevaro
