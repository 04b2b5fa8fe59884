/*
 * Keeps the coach's risk, analysis and job for the current session and loads them from the server.
 * refreshCoach() joins or starts one single-flight run of three loaders. Each loader publishes
 * only while the session generation and m_coachRefreshID still match the ones it started with. A
 * TaskHandle poller sleeps and refreshes until the job completes or fails. Acknowledging an alert
 * records it in the warning filter, refilters what is shown at once and resumes through a second
 * TaskHandle. Ending the session cancels both handles and clears all four values.
 */
#include "coach/CoachFeature.h"

#include "api/DataReloadBatch.h"
#include "async/Errors.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"


namespace brevaro {

namespace {

const QString defaultFailure =
    QStringLiteral("Die Coach-Analyse konnte nicht erstellt werden. Bitte versuche es erneut.");

// Only these two statuses make a job active; any other status counts as finished for asking and
// resuming.
bool isActiveStatus(const QString &status)
{
    return status == u"pending" || status == u"running";
}

// Takes `value` into `field`; true when that changed it.
template <class T>
bool replaced(T &field, T value)
{
    if (value == field)
        return false;
    field = std::move(value);
    return true;
}

// Only the job's embedded analysis is filtered; a job without one comes back unchanged.
CoachJob filteredJob(CoachJob job, const CoachWarningFilter &filter)
{
    if (job.analysis)
        job.analysis = job.analysis->applyWarningFilter(filter);
    return job;
}

} // namespace

// What one refresh run started with: the session and refresh id its results must still match, and
// the client its loaders copy.
struct CoachFeature::RefreshRun
{
    QUuid generation;
    QUuid refreshID;
    APIClient client;
};

CoachFeature::CoachFeature(TorvaneStore &store, Clock &clock, QObject *parent)
    : CoachRiskSource(parent)
    , m_store(store)
    , m_clock(clock)
{
    m_store.attachCoach(this);
    // Ending the session clears the coach at once, so the next user never sees the previous one's
    // data.
    connect(&m_store, &TorvaneStore::sessionEnded, this, &CoachFeature::cancelCoachWork);
}

CoachFeature::~CoachFeature()
{
    m_store.detachCoach(this);
    m_refresh.reset();
}

bool CoachFeature::isCoachJobActive() const
{
    return m_coachJob && isActiveStatus(m_coachJob->status);
}

void CoachFeature::setCoachRisk(std::optional<CoachRisk> risk)
{
    if (replaced(m_coachRisk, std::move(risk)))
        Q_EMIT coachRiskChanged();
}

void CoachFeature::setCoachJob(std::optional<CoachJob> job)
{
    if (replaced(m_coachJob, std::move(job)))
        Q_EMIT coachJobChanged();
}

void CoachFeature::setCoachAnalysis(std::optional<CoachAnalysis> analysis)
{
    if (replaced(m_coachAnalysis, std::move(analysis)))
        Q_EMIT coachAnalysisChanged();
}

QCoro::Task<bool> CoachFeature::requestCoachAnalysis(QString question)
{
    const QString trimmed = question.trimmed();
    // Example: 1001 characters after trimming are refused, while 1000 characters with surrounding
    // blanks are sent trimmed.
    if (graphemeCount(trimmed) > longestQuestion || isCoachJobActive())
        co_return false;
    QPointer<CoachFeature> self(this);
    TorvaneStore &store = m_store;
    // Client and store are taken before the await because this feature may be destroyed while the
    // request runs.
    const APIClient client = store.apiClient();
    std::exception_ptr failure;
    std::optional<CoachJob> job;
    try {
        CoachJob started = co_await client.startCoachAnalysis(trimmed);
        job = std::move(started);
    } catch (...) {
        failure = std::current_exception();
    }
    // A destroyed feature reports false and hands no error to the store.
    if (!self)
        co_return false;
    if (failure) {
        store.handleError(failure);
        co_return false;
    }
    self->setCoachJob(std::move(job));
    store.setStatus(QStringLiteral("Coach-Analyse läuft sicher im Backend"));
    startCoachJobPolling();
    co_return true;
}

bool CoachFeature::isCurrentRefresh(const QUuid &generation, const QUuid &refreshID) const
{
    // Either a session change or a newer refresh id, drawn on acknowledgement or session end,
    // makes older results unpublishable.
    return m_store.sessionGeneration() == generation && m_coachRefreshID == refreshID;
}

QCoro::Task<void> CoachFeature::refreshCoach()
{
    // A new run draws its id and captures the session before any caller can join it.
    if (!m_refresh.isRunning())
        m_coachRefreshID = QUuid::createUuid();
    RefreshRun run{m_store.sessionGeneration(), m_coachRefreshID, m_store.apiClient()};
    QPointer<CoachFeature> self(this);
    // Named locals: GCC 12 destroys a lambda converted inside a co_await expression twice.
    SingleFlight<void>::Operation operation = [self, run](std::stop_token stop) { return refreshBody(self, run, stop); };
    // Awaiting the joined task passes the run's failure on, so pollers and resumes see a failed or
    // cancelled refresh.
    QCoro::Task<void> joined = m_refresh.run(std::move(operation));
    co_await std::move(joined);
}

QCoro::Task<void> CoachFeature::refreshBody(QPointer<CoachFeature> self, RefreshRun run, std::stop_token stop)
{
    if (!self)
        co_return;
    std::vector<DataReloadBatch::Reload> loaders;
    // Three loaders, one per value, go to the batch with the 30 s deadline and at most 6 at a
    // time; each captures the run so its result can be checked for staleness.
    for (const Loader loader : {Loader::risk, Loader::analysis, Loader::job}) {
        loaders.push_back([self, run, loader](std::stop_token token) { return load(self, run, loader, token); });
    }
    Clock &clock = self->m_clock;
    co_await DataReloadBatch::run(refreshDeadline, refreshConcurrency, std::move(loaders), stop, clock);
}

QCoro::Task<void> CoachFeature::load(QPointer<CoachFeature> self, RefreshRun run, Loader loader,
                                     std::stop_token token)
{
    APIClient client = run.client;
    // The copy carries this loader's stop token, so a stop from the batch reaches its request.
    client.stopToken = token;
    std::optional<CoachRisk> risk;
    std::optional<CoachAnalysis> analysis;
    std::optional<CoachJob> job;
    switch (loader) {
    case Loader::risk: {
        CoachRisk loaded = co_await client.fetchCoachRisk();
        risk = std::move(loaded);
        break;
    }
    case Loader::analysis: {
        std::optional<CoachAnalysis> loaded = co_await client.fetchLatestCoachAnalysis();
        analysis = std::move(loaded);
        break;
    }
    case Loader::job: {
        std::optional<CoachJob> loaded = co_await client.fetchLatestCoachJob();
        job = std::move(loaded);
        break;
    }
    }
    // A stale or stopped load publishes nothing: its field keeps a whole result of the current
    // session and refresh.
    throwIfStopped(token);
    if (!self || !self->isCurrentRefresh(run.generation, run.refreshID))
        throw CancelledError();
    const CoachWarningFilter &filter = self->m_coachWarningFilter;
    switch (loader) {
    case Loader::risk:
        // Only reached after fetchCoachRisk returned a value, so risk is always set here; the
        // watch then gets a fresh snapshot.
        self->setCoachRisk(risk->filtered(filter));
        self->m_store.publishWatchSnapshot();
        break;
    case Loader::analysis:
        if (analysis)
            analysis = analysis->applyWarningFilter(filter);
        // An absent analysis is published too, clearing one already shown.
        self->setCoachAnalysis(std::move(analysis));
        break;
    case Loader::job:
        if (job)
            job = filteredJob(std::move(*job), filter);
        self->setCoachJob(std::move(job));
        break;
    }
}

void CoachFeature::followActiveCoachJob()
{
    if (isCoachJobActive())
        startCoachJobPolling();
}

void CoachFeature::startCoachJobPolling()
{
    // Captured now: the poller stops once the store's session or user differs from these.
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    QPointer<CoachFeature> self(this);
    m_polling.start([self, generation, userID](std::stop_token stop) {
        return pollingBody(self, generation, userID, stop);
    });
}

QCoro::Task<void> CoachFeature::pollingBody(QPointer<CoachFeature> self, QUuid generation,
                                           std::optional<QString> userID, std::stop_token stop)
{
    if (!self)
        co_return;
    // The same session and user as when the poller started, with a user signed in.
    const auto current = [&] {
        // Also false when no user was signed in at start, so such a poller stops after its first
        // sleep.
        return self && !stop.stop_requested() && userID && self->m_store.isCurrent(generation, userID);
    };
    // At most 90 cycles of a 2 s sleep plus a refresh, so a job never reported finished is
    // followed for a little over three minutes.
    for (int cycle = 0; cycle < pollingCycles; ++cycle) {
        if (!self)
            co_return;
        try {
            Clock &clock = self->m_clock;
            co_await clock.sleepFor(pollingInterval, stop);
        } catch (...) {
            // A stop or any sleep failure ends the poller quietly.
            co_return;
        }
        if (!current())
            co_return;
        std::exception_ptr failure;
        try {
            co_await self->refreshCoach();
        } catch (...) {
            failure = std::current_exception();
        }
        // A cancelled refresh ends polling; any other failure just waits for the next cycle.
        if (failure && isCancellation(failure))
            co_return;
        if (failure || !current())
            continue;
        TorvaneStore &store = self->m_store;
        // A reference into the feature is fine here because nothing below suspends before it is
        // read.
        const std::optional<CoachJob> &job = self->m_coachJob;
        if (!job)
            continue;
        if (job->status == u"completed") {
            store.setStatus(QStringLiteral("Coach-Analyse fertig"));
            co_return;
        }
        if (job->status == u"failed") {
            const QString message = job->error.value_or(defaultFailure);
            store.setErrorMessage(message);
            store.setStatus(message);
            co_return;
        }
    }
}

QCoro::Task<void> CoachFeature::resumeCoachJobIfNeeded(std::stop_token stop)
{
    if (!m_store.user() || stop.stop_requested())
        co_return;
    QPointer<CoachFeature> self(this);
    try {
        co_await refreshCoach();
    } catch (...) {
        // Refresh failures are swallowed, so this method never fails for its callers.
        co_return;
    }
    if (self && !stop.stop_requested() && self->isCoachJobActive())
        self->startCoachJobPolling();
}

QCoro::Task<void> CoachFeature::acknowledgeCoachAlert(QString metric, QString remediationText)
{
    // Demo sessions fail before any request, with the store's read-only error.
    if (m_store.isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
    QPointer<CoachFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const APIClient client = m_store.apiClient();
    const CoachAlertAcknowledgement acknowledgement = co_await client.acknowledgeCoachAlert(metric, remediationText);
    // Signing out or switching users during the request makes the result belong to another
    // session, so it is dropped as a cancellation.
    if (!self || self->m_store.sessionGeneration() != generation)
        throw CancelledError();
    // From here to the end without a suspension: no screen sees a field filtered the old way, and
    // no load that started before can publish over it.
    self->m_refresh.reset();
    // A new refresh id makes every load begun before this point fail its currency check in load().
    self->m_coachRefreshID = QUuid::createUuid();
    self->m_coachWarningFilter.record(acknowledgement);
    TorvaneStore &store = self->m_store;
    const CoachWarningFilter &filter = self->m_coachWarningFilter;
    if (self->m_coachRisk)
        self->setCoachRisk(self->m_coachRisk->filtered(filter));
    if (self->m_coachAnalysis)
        self->setCoachAnalysis(self->m_coachAnalysis->applyWarningFilter(filter));
    if (self->m_coachJob)
        self->setCoachJob(filteredJob(*self->m_coachJob, filter));
    store.publishWatchSnapshot();
    // The follow-up runs outside the store action, so the action ends without waiting for the
    // reload.
    self->m_followUp.start([self, generation](std::stop_token) { return resumeAfterAcknowledgement(self, generation); });
}

QCoro::Task<void> CoachFeature::resumeAfterAcknowledgement(QPointer<CoachFeature> self, QUuid generation)
{
    if (!self || self->m_store.sessionGeneration() != generation)
        co_return;
    co_await self->resumeCoachJobIfNeeded();
}

void CoachFeature::cancelCoachWork()
{
    m_polling.cancel();
    m_followUp.cancel();
    // Another user's confirmations must not hide this user's warnings; the server keeps them.
    m_coachWarningFilter = {};
    // As after an acknowledgement, a new id keeps refreshes still in flight from publishing the
    // old user's values.
    m_coachRefreshID = QUuid::createUuid();
    setCoachRisk(std::nullopt);
    setCoachAnalysis(std::nullopt);
    setCoachJob(std::nullopt);
}

} // namespace brevaro
