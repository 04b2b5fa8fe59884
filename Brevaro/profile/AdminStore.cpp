/*
 * Holds the administration data (instance settings, users, sleep-audio clips) and runs the admin
 * operations against the API. Each operation captures an AdminScope at its start and re-checks it
 * after every await. Answers that arrive after the session changed, or after the user lost the
 * admin role, are dropped instead of published. Writes follow one pattern: send the change, then
 * refetch the affected list and publish it. Side effects on the health bridge and the clip player
 * go through AdminCollaborators, whose base class does nothing.
 */
#include "profile/AdminStore.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "store/TorvaneAppError.h"
#include "store/TorvaneStore.h"

#include <QPointer>

#include <stop_token>

namespace brevaro {

namespace {

// The session an operation runs for: its answers count only while that session is the current
// one and its user still an administrator.
struct AdminScope
{
    // The guarded pointer lets an operation that outlives its AdminStore see null instead of a
    // dangling object.
    QPointer<AdminStore> admin;
    // This is the session generation when the operation began; holds() compares every later check
    // against it.
    QUuid generation;

    explicit AdminScope(AdminStore &owner)
        : admin(&owner)
        , generation(owner.store().sessionGeneration())
    {
    }

    bool holds() const
    {
        return admin && admin->store().sessionGeneration() == generation
            && AdminStore::isAdministrator(admin->store().user());
    }

    // The administration, or CancelledError once the session or the role changed.
    AdminStore &current() const
    {
        if (!holds())
            throw CancelledError();
        return *admin;
    }
};

// Awaits a child whose result no longer matters; its failure is dropped.
template <class T>
QCoro::Task<void> settle(QCoro::Task<T> &task)
{
    // Waiting lets the cancelled child finish before the caller goes on; whatever it throws is
    // ignored.
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

AdminStore::AdminStore(TorvaneStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // A session end empties all three published fields.
    connect(&m_store, &TorvaneStore::sessionEnded, this, &AdminStore::clear);
}

void AdminStore::setCollaborators(AdminCollaborators *collaborators)
{
    // Null restores the built-in no-op collaborators, so m_collaborators is never null.
    m_collaborators = collaborators ? collaborators : &m_none;
}

bool AdminStore::isAdministrator(const std::optional<TorvaneUser> &user)
{
    // A missing user, a missing role, or any role other than exactly "admin" gives false.
    return user && user->role && *user->role == u"admin";
}

void AdminStore::clear()
{
    setAdminSettings(std::nullopt);
    setAdminUsers({});
    setAdminSleepAudioEvents({});
}

QCoro::Task<void> AdminStore::loadAdminData()
{
    // Non-administrators return before any request is sent and before the reload signal.
    if (!isAdministrator(m_store.user()))
        co_return;
    const DataLoadToken token(m_store);
    Q_EMIT m_store.dataReloadStarted();
    const AdminScope scope(*this);
    // This is kept apart from the scope so an error can still reach the store after the role
    // changed, as long as the store exists.
    QPointer<TorvaneStore> store(&m_store);

    // One stop source, shared by all three requests through the copied client, lets a failure
    // cancel the others.
    std::stop_source stop;
    APIClient client = m_store.apiClient();
    client.stopToken = stop.get_token();
    const QString usersPath = QStringLiteral("api/v1/admin/users");
    const QString eventsPath = QStringLiteral("api/v1/admin/sleep-audio/events");
    // All three run at once; the first failure cancels the rest and publishes nothing.
    QCoro::Task<AdminSettingsEnvelope> settingsTask = client.fetchAdminSettings();
    QCoro::Task<std::vector<TorvaneUser>> usersTask = client.fetchArray<TorvaneUser>(usersPath);
    QCoro::Task<std::vector<SleepAudioEvent>> eventsTask = client.fetchArray<SleepAudioEvent>(eventsPath);

    std::exception_ptr failure;
    std::optional<AdminSettingsEnvelope> settings;
    std::optional<std::vector<TorvaneUser>> users;
    std::optional<std::vector<SleepAudioEvent>> events;
    try {
        settings = co_await settingsTask;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            users = co_await usersTask;
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // If settings fails, users and events are each stopped and awaited. If only users fails,
        // events is stopped. If events fails, the first two already succeeded, but nothing is
        // published.
        stop.request_stop();
        co_await settle(usersTask);
    }
    if (!failure) {
        try {
            events = co_await eventsTask;
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        stop.request_stop();
        co_await settle(eventsTask);
    }

    if (failure) {
        // The error goes only to the session that started the load; a role change alone does not
        // suppress it.
        if (store && store->sessionGeneration() == scope.generation)
            store->handleError(failure);
        co_return;
    }
    // Even a full success publishes only while the session is unchanged and the user is still an
    // administrator.
    if (!scope.holds())
        co_return;
    setAdminSettings(std::move(settings));
    setAdminUsers(std::move(*users));
    setAdminSleepAudioEvents(std::move(*events));
}

QCoro::Task<void> AdminStore::saveAdminSettings(AppSettings settings)
{
    const AdminScope scope(*this);
    const APIClient client = m_store.apiClient();
    // The client was copied before this await. Afterwards scope.current() throws CancelledError if
    // the session or the role changed, which skips the refetch.
    co_await client.updateAdminSettings(settings);
    const APIClient reload = scope.current().store().apiClient();
    AdminSettingsEnvelope saved = co_await reload.fetchAdminSettings();
    // A second check is needed because the session can also change during the refetch.
    scope.current().setAdminSettings(std::move(saved));
}

QCoro::Task<void> AdminStore::updateAdminUserRole(QString userID, QString role)
{
    const AdminScope scope(*this);
    const APIClient client = m_store.apiClient();
    co_await client.updateUserRole(userID, role);
    const APIClient reload = scope.current().store().apiClient();
    const QString usersPath = QStringLiteral("api/v1/admin/users");
    std::vector<TorvaneUser> users = co_await reload.fetchArray<TorvaneUser>(usersPath);
    scope.current().setAdminUsers(std::move(users));
}

QCoro::Task<void> AdminStore::classifyAdminSleepAudioEvent(QString id, QString classification)
{
    const AdminScope scope(*this);
    const APIClient client = m_store.apiClient();
    co_await client.classifySleepAudioEvent(id, classification);
    // This reference has passed the scope check; the clip comparison and the refetch use it.
    AdminStore &admin = scope.current();
    // The classified clip may be gone from the server ("ignore"): its playback ends with it.
    if (admin.m_collaborators->playerEventID() == id)
        admin.m_collaborators->dropPlayerClip();
    const APIClient reload = admin.store().apiClient();
    const QString eventsPath = QStringLiteral("api/v1/admin/sleep-audio/events");
    std::vector<SleepAudioEvent> events = co_await reload.fetchArray<SleepAudioEvent>(eventsPath);
    scope.current().setAdminSleepAudioEvents(std::move(events));
}

QString AdminStore::resetStatus(const QString &source)
{
    if (source == QLatin1String(appleHealthSource))
        return QStringLiteral("Apple Health zurückgesetzt · vollständiger Neuimport wird gestartet");
    return source + QStringLiteral(" zurückgesetzt · unter Dienste erneut abrufen");
}

QCoro::Task<void> AdminStore::performSourceReset(QString source)
{
    // Demo sessions fail before any request is sent.
    if (m_store.isDemoSession())
        throw TorvaneAppError(TorvaneAppError::Kind::demoReadOnly);
    const AdminScope scope(*this);
    const APIClient client = m_store.apiClient();
    co_await client.resetSource(source);
    AdminStore &admin = scope.current();
    if (source == QLatin1String(appleHealthSource)) {
        // A token never handled before: this device's cursors go too, so the re-import sends
        // everything again instead of resuming where an earlier import stopped.
        admin.m_collaborators->resetHealthKitSyncState(QStringLiteral("admin-reset-")
                                                       + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    // The store's data is reloaded before the status text is set, so the text follows the reload.
    co_await admin.store().refreshData();
    scope.current().store().setStatus(resetStatus(source));
}

QCoro::Task<void> AdminStore::resetDataSource(QString source)
{
    QPointer<AdminStore> self(this);
    // Built before the await: a lambda converted inside the co_await expression would be destroyed
    // twice (GCC 12).
    const TorvaneStore::Operation reset = [self, source]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledError();
        // The guard is checked when the store runs the operation, not when it is built, since the
        // action can start after this object is gone.
        return self->performSourceReset(source);
    };
    const QString label = QStringLiteral("Datenquelle zurücksetzen");
    co_await m_store.runAction(label, true, reset);
    // The follow-up only needs this object to still exist.
    if (!self)
        co_return;
    // The pointer is copied into a local so the awaits below use it without going through this.
    AdminCollaborators *collaborators = m_collaborators;
    if (source == QLatin1String(appleHealthSource)) {
        co_await collaborators->startPendingFullResyncIfNeeded();
        co_return;
    }
    // Other sources start a sync only when none is already running.
    if (collaborators->healthKitSyncRunning())
        co_return;
    co_await collaborators->startHealthKitSync();
}

QCoro::Task<void> AdminStore::createAdminChallenge(Challenge challenge)
{
    const AdminScope scope(*this);
    const APIClient client = m_store.apiClient();
    co_await client.createAdminChallenge(challenge);
    const APIClient reload = scope.current().store().apiClient();
    CommunityOverview community = co_await reload.fetchCommunity();
    // The refetched community overview is published on the store, not on this object.
    scope.current().store().setCommunity(std::move(community));
}

} // namespace brevaro
