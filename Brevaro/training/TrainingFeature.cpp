/*
 * Holds the session's training plans, check-ins and calendar busy status, and emits a change
 * signal only when a value really changes. Every server write follows the same path: the request,
 * then a reload through afterWrite. A failed reload is reported as a saved change whose display
 * could not be refreshed. After each await, a QPointer to the feature and the session captured at
 * the start are checked, and a stale or orphaned result ends in CancelledError instead of being
 * applied. The calendar sync reads busy times through CalendarBusyReader, uploads them, fetches
 * the server's status and reloads the plans. dataLoaders gives the store three independent,
 * stoppable refresh loads.
 */
#include "training/TrainingFeature.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "model/Iso8601.h"
#include "store/ErrorDescription.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"
#include "ui/AppLocale.h"

#include <QLocale>
#include <QPointer>

namespace brevaro {

namespace {

const QString plansPath = QStringLiteral("api/v1/training-plans");
const QString checkinsPath = QStringLiteral("api/v1/training-checkins");

// Called by the plan adjust, end and delete operations and by the subscription, always before any
// request. generateTrainingPlan and saveTrainingCheckin do not call it.
void throwIfDemo(const TorvaneStore &store)
{
    if (store.isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
}

} // namespace

TrainingFeature::TrainingFeature(TorvaneStore &store, Platform platform, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_permission(platform.permission)
    , m_reader(platform.permission, std::move(platform.calendar))
    , m_opener(platform.opener)
    , m_clock(std::move(clock))
    , m_calendarAccess(calendarAccessState(platform.permission.status()))
{
    // Paired with detachCalendar in the destructor, so the store does not keep a pointer to a
    // feature that has been destroyed.
    m_store.attachCalendar(this);
    connect(&m_permission.prompt(), &CalendarAccessPrompt::pendingChanged, this, &TrainingFeature::calendarPromptChanged);
    // The lists belong to the session; the permission belongs to the device and stays.
    connect(&m_store, &TorvaneStore::sessionEnded, this, [this] {
        // Each setter compares with its current value first, so ending a session with empty lists
        // emits nothing. m_calendarAccess is left as it is.
        setTrainingPlans({});
        setTrainingCheckins({});
        setCalendarBusyStatus(std::nullopt);
        // Checked first, so an already empty problem list does not emit a signal.
        if (!m_calendarProblems.isEmpty()) {
            m_calendarProblems.clear();
            Q_EMIT calendarProblemsChanged();
        }
    });
}

TrainingFeature::~TrainingFeature()
{
    m_store.detachCalendar(this);
}

// ---- state --------------------------------------------------------------------------------------

void TrainingFeature::setTrainingPlans(std::vector<TrainingPlan> plans)
{
    // Compares the whole vectors so that a reload returning the same list emits nothing.
    if (plans == m_trainingPlans)
        return;
    m_trainingPlans = std::move(plans);
    Q_EMIT trainingPlansChanged();
}

void TrainingFeature::setTrainingCheckins(std::vector<TrainingCheckin> checkins)
{
    if (checkins == m_trainingCheckins)
        return;
    m_trainingCheckins = std::move(checkins);
    Q_EMIT trainingCheckinsChanged();
}

void TrainingFeature::setCalendarBusyStatus(std::optional<CalendarBusyStatus> status)
{
    // Two empty optionals count as the same. If only one is empty, the values differ. Otherwise
    // the six fields are compared one by one.
    const bool same = status.has_value() == m_calendarBusyStatus.has_value()
                      && (!status
                          || (status->connected == m_calendarBusyStatus->connected
                              && status->timezone == m_calendarBusyStatus->timezone
                              && status->rangeStart == m_calendarBusyStatus->rangeStart
                              && status->rangeEnd == m_calendarBusyStatus->rangeEnd
                              && status->lastSyncedAt == m_calendarBusyStatus->lastSyncedAt
                              && status->intervalCount == m_calendarBusyStatus->intervalCount));
    if (same)
        return;
    m_calendarBusyStatus = std::move(status);
    Q_EMIT calendarBusyStatusChanged();
    // The status text depends on both the busy status and the access state, so both setters emit
    // its signal.
    Q_EMIT calendarStatusTextChanged();
}

void TrainingFeature::setCalendarAccess(CalendarAccessState access)
{
    if (access == m_calendarAccess)
        return;
    m_calendarAccess = access;
    Q_EMIT calendarAccessChanged();
    Q_EMIT calendarStatusTextChanged();
}

QString TrainingFeature::calendarStatusText() const
{
    switch (m_calendarAccess) {
    case CalendarAccessState::notDetermined:
        return QStringLiteral("Kalenderzugriff noch nicht erteilt");
    case CalendarAccessState::denied:
        return QStringLiteral("Kalenderzugriff nicht freigegeben");
    case CalendarAccessState::authorized:
        break;
    }
    // Authorized, but nothing synced yet: there is either no status or a status with no sync time.
    if (!m_calendarBusyStatus || !m_calendarBusyStatus->lastSyncedAt)
        return QStringLiteral("Kalenderzugriff freigegeben · noch nicht synchronisiert");
    const QString when = formatDateTime(toQDateTime(*m_calendarBusyStatus->lastSyncedAt).toLocalTime(),
                                        DateStyle::Abbreviated, TimeStyle::Shortened);
    // With three intervals this gives "3 belegte Zeiträume · zuletzt " followed by the local date
    // and time in the app's short styles.
    return QStringLiteral("%1 belegte Zeiträume · zuletzt %2").arg(m_calendarBusyStatus->intervalCount).arg(when);
}

TrainingFeature::Session TrainingFeature::session() const
{
    // Captured before a request and later compared with isCurrent, so results from an ended or
    // switched session are discarded.
    return {m_store.sessionGeneration(), m_store.currentUserID()};
}

QDateTime TrainingFeature::now() const
{
    return m_clock.dateTime();
}

QString TrainingFeature::startDateText(const QDateTime &now)
{
    const QDate date = now.toLocalTime().date();
    // An invalid date falls back to 1970-01-01, so the request always carries a well-formed date.
    const int year = date.isValid() ? date.year() : 1970;
    const int month = date.isValid() ? date.month() : 1;
    const int day = date.isValid() ? date.day() : 1;
    // Zero-padded into YYYY-MM-DD, for example year 987, month 3, day 5 gives "0987-03-05".
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

// ---- reloads ------------------------------------------------------------------------------------

QCoro::Task<void> TrainingFeature::reloadPlans(Session session)
{
    QPointer<TrainingFeature> self(this);
    // Copied before the await, so the request does not depend on the store's client after
    // suspension.
    const APIClient client = m_store.apiClient();
    std::vector<TrainingPlan> plans = co_await client.fetchArray<TrainingPlan>(plansPath);
    // The result is applied only if the feature still exists and the session is the one that asked
    // for it.
    if (!self || !m_store.isCurrent(session.generation, session.userID))
        throw CancelledError();
    setTrainingPlans(std::move(plans));
}

QCoro::Task<void> TrainingFeature::reloadCheckins(Session session)
{
    QPointer<TrainingFeature> self(this);
    const APIClient client = m_store.apiClient();
    std::vector<TrainingCheckin> checkins = co_await client.fetchArray<TrainingCheckin>(checkinsPath);
    if (!self || !m_store.isCurrent(session.generation, session.userID))
        throw CancelledError();
    setTrainingCheckins(std::move(checkins));
}

QCoro::Task<void> TrainingFeature::reloadPlansAndProfile(Session session)
{
    QPointer<TrainingFeature> self(this);
    std::stop_source profileStop;
    const APIClient plansClient = m_store.apiClient();
    // This client has its own stop token, so the profile load can be stopped on its own while the
    // plans load runs on.
    APIClient profileClient = m_store.apiClient();
    profileClient.stopToken = profileStop.get_token();
    // Both start now and run side by side; their results are applied plans first.
    QCoro::Task<std::vector<TrainingPlan>> plansLoad = plansClient.fetchArray<TrainingPlan>(plansPath);
    QCoro::Task<ProfileEnvelope> profileLoad = profileClient.fetchProfile();
    std::vector<TrainingPlan> plans;
    std::exception_ptr plansFailure;
    try {
        plans = co_await std::move(plansLoad);
    } catch (...) {
        plansFailure = std::current_exception();
    }
    // A plans result from a stale session is turned into a cancellation, so it takes the same
    // stop-and-wait path as a failure.
    if (!plansFailure && (!self || !m_store.isCurrent(session.generation, session.userID)))
        plansFailure = std::make_exception_ptr(CancelledError());
    if (plansFailure) {
        // The other child is stopped and waited for before the failure goes on.
        profileStop.request_stop();
        try {
            // Waited for so that the child task does not outlive this coroutine. Its own outcome
            // is ignored, and only the plans failure is passed on.
            co_await std::move(profileLoad);
        } catch (...) {
        }
        std::rethrow_exception(plansFailure);
    }
    // The plans are applied before the profile is awaited, so they stay applied even if the
    // profile load fails afterwards.
    setTrainingPlans(std::move(plans));
    ProfileEnvelope envelope = co_await std::move(profileLoad);
    if (!self || !m_store.isCurrent(session.generation, session.userID))
        throw CancelledError();
    m_store.setProfile(std::move(envelope.profile));
}

void TrainingFeature::reportReloadFailure(std::exception_ptr failure, const QString &successText)
{
    // A cancelled reload (the session ended) and an expired session are the runner's to handle.
    if (isCancellation(failure) || isExpiredSession(failure))
        std::rethrow_exception(failure);
    // The write itself succeeded, so the error message says the change is saved and the status
    // keeps the success text followed by the reload failure.
    const QString message = describeError(failure);
    m_store.setErrorMessage(QStringLiteral("Die Änderung ist gespeichert, die Anzeige konnte aber nicht neu geladen "
                                           "werden: ")
                            + message);
    m_store.setStatus(successText + QStringLiteral(" · Neu laden fehlgeschlagen: ") + message);
}

// ---- plan operations ----------------------------------------------------------------------------

QCoro::Task<void> TrainingFeature::reloadPlansThenCheckins(Session session)
{
    QPointer<TrainingFeature> self(this);
    // Runs in sequence: if the plans reload throws, the check-ins are not reloaded.
    co_await reloadPlans(session);
    if (!self)
        throw CancelledError();
    co_await reloadCheckins(session);
}

QCoro::Task<void> TrainingFeature::afterWrite(Reload reload, QString successText, bool writesStatus)
{
    QPointer<TrainingFeature> self(this);
    std::exception_ptr reloadFailure;
    try {
        // The write has already succeeded, so a reload failure is held and reported rather than
        // thrown as it stands.
        co_await reload();
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    if (!self)
        throw CancelledError();
    // reportReloadFailure rethrows cancellations and expired sessions, and turns any other failure
    // into a message.
    if (reloadFailure)
        reportReloadFailure(reloadFailure, successText);
    else if (writesStatus)
        m_store.setStatus(successText);
}

QCoro::Task<void> TrainingFeature::generateTrainingPlan(QString goal, int weeks, int daysPerWeek, int sessionMinutes)
{
    QPointer<TrainingFeature> self(this);
    const Session current = session();
    // The start date is today's local date from the injected clock, in the form made by
    // startDateText.
    const TrainingPlanRequest request{goal, weeks, daysPerWeek, sessionMinutes, startDateText(now())};
    const APIClient client = m_store.apiClient();
    co_await client.generateTrainingPlan(request);
    if (!self)
        throw CancelledError();
    // Plans and profile are reloaded together, and the success text says the nutrition goals were
    // updated.
    const Reload reload = [this, current] { return reloadPlansAndProfile(current); };
    co_await afterWrite(reload, QStringLiteral("Plan erstellt · Ernährungsziele automatisch aktualisiert"), true);
}

QCoro::Task<void> TrainingFeature::adjustTrainingPlan(QString planID, QString message)
{
    throwIfDemo(m_store);
    QPointer<TrainingFeature> self(this);
    const Session current = session();
    const APIClient client = m_store.apiClient();
    co_await client.adjustTrainingPlan(planID, message);
    if (!self)
        throw CancelledError();
    const Reload reload = [this, current] { return reloadPlansAndProfile(current); };
    co_await afterWrite(reload, QStringLiteral("Coach hat die Trainingswoche angepasst"), true);
}

QCoro::Task<void> TrainingFeature::endTrainingPlan(QString planID)
{
    throwIfDemo(m_store);
    QPointer<TrainingFeature> self(this);
    const Session current = session();
    const APIClient client = m_store.apiClient();
    co_await client.endTrainingPlan(planID);
    if (!self)
        throw CancelledError();
    // Ending a plan reloads only the plans.
    const Reload reload = [this, current] { return reloadPlans(current); };
    co_await afterWrite(reload, QStringLiteral("Trainingsplan beendet"), true);
}

QCoro::Task<void> TrainingFeature::deleteTrainingWeek(QString planID)
{
    throwIfDemo(m_store);
    QPointer<TrainingFeature> self(this);
    const Session current = session();
    const APIClient client = m_store.apiClient();
    co_await client.deleteTrainingPlan(planID);
    if (!self)
        throw CancelledError();
    // Deleting a week reloads the plans and then the check-ins.
    const Reload reload = [this, current] { return reloadPlansThenCheckins(current); };
    co_await afterWrite(reload, QStringLiteral("Trainingswoche gelöscht · bereit für einen neuen Plan"), true);
}

QCoro::Task<void> TrainingFeature::saveTrainingCheckin(TrainingCheckin checkin)
{
    QPointer<TrainingFeature> self(this);
    const Session current = session();
    const APIClient client = m_store.apiClient();
    co_await client.addTrainingCheckin(checkin);
    if (!self)
        throw CancelledError();
    // No status of its own: the runner ends with its label and " abgeschlossen".
    const Reload reload = [this, current] { return reloadCheckins(current); };
    // writesStatus is false, so a successful reload leaves the status text alone.
    co_await afterWrite(reload, QStringLiteral("Trainingseintrag gespeichert"), false);
}

// ---- calendar -----------------------------------------------------------------------------------

QCoro::Task<void> TrainingFeature::requestCalendarAccess(bool askAgain)
{
    QPointer<TrainingFeature> self(this);
    QPointer<TorvaneStore> store(&m_store);
    CalendarAccessState state = CalendarAccessState::notDetermined;
    try {
        state = co_await m_reader.requestAccess(askAgain);
    } catch (...) {
        // A failed permission request goes to the store's handler if the store still exists. The
        // access state is left unchanged.
        if (store)
            store->handleError(std::current_exception());
        co_return;
    }
    // If the feature is gone, the result is dropped without touching the store.
    if (!self)
        co_return;
    setCalendarAccess(state);
    if (state == CalendarAccessState::authorized) {
        // Passes false, so the sync never asks for access again and the two methods cannot call
        // each other in a loop.
        co_await syncCalendarBusyTimes(false);
        co_return;
    }
    // Reached for notDetermined and denied alike.
    m_store.setStatus(QStringLiteral("Kalenderzugriff wurde nicht freigegeben"));
}

QCoro::Task<void> TrainingFeature::syncCalendarBusyTimes(bool requestAccess)
{
    // Nothing happens without a signed-in user or in a demo session.
    if (!m_store.user() || m_store.isDemoSession())
        co_return;
    // The state is read from the reader again on each sync, so a permission changed in system
    // settings is picked up here.
    setCalendarAccess(calendarAccessState(m_reader.authorizationStatus()));
    // Only when asked to and nothing is decided yet. requestCalendarAccess then starts the sync
    // itself if access is granted.
    if (m_calendarAccess == CalendarAccessState::notDetermined && requestAccess) {
        co_await requestCalendarAccess();
        co_return;
    }
    if (m_calendarAccess != CalendarAccessState::authorized)
        co_return;

    QPointer<TrainingFeature> self(this);
    QPointer<TorvaneStore> store(&m_store);
    const Session current = session();
    try {
        QCoro::Task<BusyRead> reading = m_reader.busyIntervals(now());
        BusyRead read = co_await std::move(reading);
        // A read stopped by the reader, a destroyed feature or a changed session all become
        // CancelledError, which goes to the catch below.
        if (!self || read.cancelled || !m_store.isCurrent(current.generation, current.userID))
            throw CancelledError();
        // A read that failed as a whole says nothing of the calendar: an upload would tell the
        // server the user is free for eight weeks. What was sent last stays.
        if (!read.failure.isEmpty()) {
            // The skipped files are shown even when the read failed as a whole.
            if (m_calendarProblems != read.problems) {
                m_calendarProblems = read.problems;
                Q_EMIT calendarProblemsChanged();
            }
            QString detail = read.failure;
            for (const QString &problem : std::as_const(read.problems))
                detail += QStringLiteral(" · ") + problem;
            // With failure "X" and problems "A" and "B", the detail is "X · A · B".
            throw CalendarBusyError(CalendarBusyError::Kind::readFailed, detail);
        }
        const APIClient uploadClient = m_store.apiClient();
        // The upload is followed by a separate status fetch, and it is that status that gets
        // applied, not the request that was sent.
        co_await uploadClient.uploadCalendarBusy(read.request);
        if (!self)
            throw CancelledError();
        const APIClient statusClient = m_store.apiClient();
        CalendarBusyStatus status = co_await statusClient.fetchCalendarBusyStatus();
        if (!self || !m_store.isCurrent(current.generation, current.userID))
            throw CancelledError();
        setCalendarBusyStatus(std::move(status));
        // The plans are reloaded once the server holds the new busy times. A failure here reaches
        // the catch like any other.
        co_await reloadPlans(current);
        if (!self)
            throw CancelledError();
        if (m_calendarProblems != read.problems) {
            m_calendarProblems = read.problems;
            Q_EMIT calendarProblemsChanged();
        }
        QString text = QStringLiteral("Belegte Kalenderzeiten aktualisiert");
        // Problems are appended in the same way as in the failure detail, so a partly read
        // calendar still names its skipped files.
        for (const QString &problem : read.problems)
            text += QStringLiteral(" · ") + problem;
        m_store.setStatus(text);
    } catch (...) {
        // Every failure, cancellations included, goes to the store's handler and is not rethrown,
        // so the returned task never ends in an exception.
        if (store)
            store->handleError(std::current_exception());
    }
}

void TrainingFeature::startCalendarAccessRequest(bool askAgain)
{
    // The returned task is not awaited. The coroutine starts at once and handles its own errors.
    requestCalendarAccess(askAgain);
}

void TrainingFeature::startCalendarSync()
{
    syncCalendarBusyTimes(false);
}

// ---- subscription -------------------------------------------------------------------------------

bool TrainingFeature::isSubscriptionAddress(const QUrl &address)
{
    // The scheme is compared in lower case, and a host is required, so "webcal:/path" with no host
    // is refused.
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty()
           && (scheme == QLatin1String("webcal") || scheme == QLatin1String("webcals"));
}

QCoro::Task<void> TrainingFeature::openTrainingCalendarSubscription()
{
    throwIfDemo(m_store);
    QPointer<TrainingFeature> self(this);
    const APIClient client = m_store.apiClient();
    const TrainingCalendarSubscription subscription = co_await client.createTrainingCalendarSubscription();
    if (!self)
        throw CancelledError();
    // Only a calendar subscription goes to the desktop: any other address could start a program
    // or open a file.
    const QUrl address(subscription.webcalUrl, QUrl::StrictMode);
    // Parsed in StrictMode. An empty or non-subscription address fails before anything is handed
    // to the opener.
    if (subscription.webcalUrl.isEmpty() || !isSubscriptionAddress(address))
        throw TorvaneAppError(TorvaneAppError::Kind::calendarCannotOpen);
    UrlOpener &opener = m_opener;
    // The reference is taken before the await, and `self` is checked after it, before any member
    // is used.
    const bool opened = co_await opener.open(address);
    if (!self)
        throw CancelledError();
    if (!opened)
        throw TorvaneAppError(TorvaneAppError::Kind::calendarCannotOpen);
    m_store.setStatus(QStringLiteral("Kalender-Abonnement in iOS geöffnet"));
}

void TrainingFeature::startTrainingCalendarSubscription()
{
    // The operation captures `this`. The store runs it under the label "Trainingskalender".
    TorvaneStore::Operation operation = [this]() { return openTrainingCalendarSubscription(); };
    m_store.runAction(QStringLiteral("Trainingskalender"), true, std::move(operation));
}

// ---- refresh of all data ------------------------------------------------------------------------

template <class Result>
QCoro::Task<void> TrainingFeature::loadForRefresh(QPointer<TrainingFeature> self, Session session, APIClient client,
                                                  std::stop_token stop,
                                                  std::function<QCoro::Task<Result>(const APIClient &)> fetch,
                                                  void (TrainingFeature::*publish)(Result))
{
    // The batch's stop token goes into this copy of the client, so stopping the batch also stops
    // the request.
    client.stopToken = stop;
    Result result = co_await fetch(client);
    // A stop requested after the data arrived still discards it, just as a destroyed feature or a
    // changed session does.
    if (!self || stop.stop_requested() || !self->m_store.isCurrent(session.generation, session.userID))
        throw CancelledError();
    ((*self).*publish)(std::move(result));
}

std::vector<DataReloadBatch::Reload> TrainingFeature::dataLoaders()
{
    // The QPointer, the session and the client are captured by value in all three loaders, so each
    // loader checks the same session.
    QPointer<TrainingFeature> self(this);
    const Session current = session();
    const APIClient client = m_store.apiClient();
    using Plans = std::vector<TrainingPlan>;
    using Checkins = std::vector<TrainingCheckin>;
    using Status = std::optional<CalendarBusyStatus>;
    std::function<QCoro::Task<Plans>(const APIClient &)> plans = [](const APIClient &c) {
        return c.fetchArray<TrainingPlan>(plansPath);
    };
    std::function<QCoro::Task<Checkins>(const APIClient &)> checkins = [](const APIClient &c) {
        return c.fetchArray<TrainingCheckin>(checkinsPath);
    };
    // Wrapped so the status fits the optional parameter of setCalendarBusyStatus.
    std::function<QCoro::Task<Status>(const APIClient &)> status = [](const APIClient &c) { return fetchStatus(c); };
    // The three loaders are independent: each publishes only its own result and can fail or be
    // stopped on its own.
    return {
        [=](std::stop_token stop) {
            return loadForRefresh<Plans>(self, current, client, stop, plans, &TrainingFeature::setTrainingPlans);
        },
        [=](std::stop_token stop) {
            return loadForRefresh<Checkins>(self, current, client, stop, checkins,
                                            &TrainingFeature::setTrainingCheckins);
        },
        [=](std::stop_token stop) {
            return loadForRefresh<Status>(self, current, client, stop, status, &TrainingFeature::setCalendarBusyStatus);
        },
    };
}

QCoro::Task<std::optional<CalendarBusyStatus>> TrainingFeature::fetchStatus(const APIClient &client)
{
    // A copy held in the coroutine frame, so the client stays alive across the suspension whatever
    // happens to the referenced one.
    const APIClient own = client;
    CalendarBusyStatus status = co_await own.fetchCalendarBusyStatus();
    co_return status;
}

} // namespace brevaro
