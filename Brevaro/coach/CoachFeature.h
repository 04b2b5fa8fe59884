#pragma once

#include "async/Clock.h"
#include "async/SingleFlight.h"
#include "async/TaskHandle.h"
#include "model/CoachRecords.h"
#include "model/GraphemeCount.h"
#include "store/FeatureHooks.h"
#include "ui/CoachRiskSource.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace brevaro {

class TorvaneStore;

// The coach as the store and the screens see it: asking a question starts an analysis job on the
// server, which a poller follows every two seconds; one single-flight refresh loads the risk, the
// latest analysis and the latest job together, each filtered by the warnings this device has seen
// confirmed. Risk, analysis, job and everything about loading are the coach's own; the overview and
// the watch read the risk through CoachRiskSource. Main thread only. Built after the store,
// attaches itself and detaches when it goes; forgets the session's state when the store ends it.
class CoachFeature final : public CoachRiskSource, public CoachHooks
{
    Q_OBJECT

public:
    static constexpr int longestQuestion = 1000;
    static constexpr std::chrono::milliseconds pollingInterval{2000};
    static constexpr int pollingCycles = 90;
    static constexpr std::chrono::milliseconds refreshDeadline{30'000};
    static constexpr int refreshConcurrency = 6;

    // `clock` times the poller's sleeps and the refresh deadline; it must outlive the feature.
    explicit CoachFeature(TorvaneStore &store, Clock &clock = systemClock(), QObject *parent = nullptr);
    ~CoachFeature() override;

    TorvaneStore &store() const { return m_store; }

    // ---- published state ---------------------------------------------------------------------
    const std::optional<CoachRisk> &coachRisk() const override { return m_coachRisk; }
    const std::optional<CoachAnalysis> &coachAnalysis() const { return m_coachAnalysis; }
    const std::optional<CoachJob> &coachJob() const { return m_coachJob; }
    // Publishes a job as the server gave it (the coach's own requests; tests).
    void setCoachJob(std::optional<CoachJob> job);
    // True while the job is "pending" or "running".
    bool isCoachJobActive() const;
    const CoachWarningFilter &coachWarningFilter() const { return m_coachWarningFilter; }

    // ---- operations --------------------------------------------------------------------------
    // Trims the question; refuses (false, nothing sent or shown) one longer than 1000 characters
    // or while a job is active; otherwise sends it, publishes the job and starts the poller.
    // Failures go to the store's error handler and give false.
    QCoro::Task<bool> requestCoachAnalysis(QString question);
    // Joins the refresh in flight or starts one; fails with its first failure.
    QCoro::Task<void> refreshCoach() override;
    // Replaces any poller with a new one for the current session and user.
    void startCoachJobPolling();
    // Starts the poller when the published job is "pending" or "running".
    void followActiveCoachJob() override;
    // Reloads the coach and follows the job again while it is active; never fails. A resume whose
    // `stop` was requested meanwhile (its screen went away) starts no poller.
    QCoro::Task<void> resumeCoachJobIfNeeded(std::stop_token stop = {}) override;
    // Records the confirmation on the server, hides the metric's warnings at once and resumes
    // the poller afterwards. Run it through the store's action runner.
    QCoro::Task<void> acknowledgeCoachAlert(QString metric, QString remediationText);
    // Ends the poller and the follow-up and forgets the session's risk, analysis, job and filter.
    void cancelCoachWork();

    bool isPolling() const { return m_polling.isRunning(); }
    bool isRefreshing() const { return m_refresh.isRunning(); }

Q_SIGNALS:
    void coachAnalysisChanged();
    void coachJobChanged();

private:
    struct RefreshRun;
    enum class Loader { risk, analysis, job };
    static QCoro::Task<void> refreshBody(QPointer<CoachFeature> self, RefreshRun run, std::stop_token stop);
    static QCoro::Task<void> load(QPointer<CoachFeature> self, RefreshRun run, Loader loader, std::stop_token token);
    static QCoro::Task<void> pollingBody(QPointer<CoachFeature> self, QUuid generation,
                                         std::optional<QString> userID, std::stop_token stop);
    static QCoro::Task<void> resumeAfterAcknowledgement(QPointer<CoachFeature> self, QUuid generation);
    void setCoachRisk(std::optional<CoachRisk> risk);
    void setCoachAnalysis(std::optional<CoachAnalysis> analysis);
    // True when `run`'s results may still be published.
    bool isCurrentRefresh(const QUuid &generation, const QUuid &refreshID) const;

    TorvaneStore &m_store;
    Clock &m_clock;
    std::optional<CoachRisk> m_coachRisk;
    std::optional<CoachAnalysis> m_coachAnalysis;
    std::optional<CoachJob> m_coachJob;
    CoachWarningFilter m_coachWarningFilter;
    SingleFlight<void> m_refresh;
    QUuid m_coachRefreshID = QUuid::createUuid();
    TaskHandle m_polling;
    TaskHandle m_followUp;
};

} // namespace brevaro
