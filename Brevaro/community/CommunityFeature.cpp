/*
 * Runs the community operations as coroutines against the store's API client. Each operation reads
 * the session generation and user ID before its first await. After every await it checks that the
 * feature still exists (through a QPointer) and that the store still reports that session and user
 * as current, and only then publishes. Friend and challenge writes share writeThenReload, which
 * sends the write, reloads the overview and reports a failed reload beside the success text. Group
 * operations refresh the groups list and then fetch a detail, carrying join codes over from the
 * answers that hold them. The sessionEnded connection clears all per-session state, while the
 * leaderboard period survives.
 */
#include "community/CommunityFeature.h"

#include "api/APIClientRun.h"
#include "api/RequestBodies.h"
#include "async/Errors.h"
#include "community/CommunityRules.h"
#include "store/SameValue.h"
#include "store/TorvaneStore.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace brevaro {

CommunityFeature::CommunityFeature(TorvaneStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // An unknown stored period keeps the default.
    const QString period = m_store.settings().value(QLatin1String(leaderboardPeriodKey)).toString();
    // Only a key found among the known periods is adopted, so an empty or stale setting leaves
    // m_leaderboard.period at its default.
    const auto &periods = community::leaderboardPeriods();
    if (std::ranges::any_of(periods, [&](const community::LeaderboardPeriod &known) { return period == known.key; }))
        m_leaderboard.period = period;
    // Paired with detachCommunity in the destructor, so the store holds this feature only while it
    // lives.
    m_store.attachCommunity(this);

    // setGroups emits groupsChanged only if groups were held. One groupDetailsChanged then covers
    // the details, the loading IDs and the errors cleared together.
    connect(&m_store, &TorvaneStore::sessionEnded, this, [this] {
        setGroups(std::nullopt);
        m_groupDetails.clear();
        m_groupDetailLoadingIDs.clear();
        m_groupDetailErrors.clear();
        m_groupToShow.reset();
        // The period is the device's; the group was the ended session's.
        m_leaderboard.groupID.reset();
        Q_EMIT groupDetailsChanged();
    });
}

CommunityFeature::~CommunityFeature()
{
    m_store.detachCommunity(this);
}

QString CommunityFeature::detailLoadFailedText()
{
    return QStringLiteral("Mitglieder konnten nicht geladen werden. Prüfe die Verbindung und versuche es erneut.");
}

// ---- friends and challenges ------------------------------------------------------------------

QCoro::Task<void> CommunityFeature::reloadCommunity(QUuid generation, std::optional<QString> userID)
{
    // Checked after each await, because the feature may be destroyed while the fetch runs; the
    // pointer then reads null.
    QPointer<CommunityFeature> self(this);
    const APIClient reader = m_store.apiClient();
    CommunityOverview overview = co_await reader.fetchCommunity();
    // Another session's or user's overview is never shown.
    if (self && m_store.isCurrent(generation, userID))
        m_store.setCommunity(std::move(overview));
}

void CommunityFeature::reportReloadFailure(const QString &success, std::exception_ptr failure,
                                           const QUuid &generation, const std::optional<QString> &userID)
{
    // A cancelled reload, or one for a session no longer current, is not shown as an error: the
    // plain success text stands alone.
    if (isCancellation(failure) || !m_store.isCurrent(generation, userID)) {
        m_store.setStatus(success);
        return;
    }
    // Only when handleError yields a message is the status extended; with no message the status is
    // not set here at all.
    m_store.handleError(failure);
    if (const auto message = m_store.errorMessage())
        m_store.setStatus(success + QStringLiteral(" · Liste nicht aktualisiert: ") + *message);
}

QCoro::Task<bool> CommunityFeature::writeThenReload(CommunityWrite write, std::optional<QString> success)
{
    QPointer<CommunityFeature> self(this);
    // Read before the write, so the reload is judged against the session that wrote, not one begun
    // during the awaits.
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    {
        const APIClient writer = m_store.apiClient();
        // A failure of the write itself leaves writeThenReload uncaught; only the reload's failure
        // is caught below.
        co_await write(writer);
    }
    if (!self)
        co_return false;
    std::exception_ptr reloadFailure;
    try {
        co_await reloadCommunity(generation, userID);
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    // False both when the feature is gone and when the reload succeeded; callers act only on true.
    if (!self || !reloadFailure)
        co_return false;
    if (success)
        reportReloadFailure(*success, reloadFailure, generation, userID);
    // With a failed reload the result still says whether the writing session is current, so a
    // caller never patches another session's overview.
    co_return m_store.isCurrent(generation, userID);
}

QCoro::Task<void> CommunityFeature::inviteFriend(QString alias)
{
    // The invite body and path are captured by value, so the std::function built from this lambda
    // owns them.
    const auto write = [invite = FriendInvite{alias}, path = QStringLiteral("api/v1/friends")](const APIClient &writer) {
        return writer.sendJSON(path, "POST", invite);
    };
    co_await writeThenReload(write, QStringLiteral("Freundschaftsanfrage gesendet"));
}

QCoro::Task<void> CommunityFeature::acceptFriendRequest(QString id)
{
    const auto write = [id](const APIClient &writer) { return writer.acceptFriend(id); };
    co_await writeThenReload(write, QStringLiteral("Freundschaft abgeschlossen"));
}

QCoro::Task<void> CommunityFeature::removeFriend(QString id)
{
    const auto write = [id](const APIClient &writer) { return writer.removeFriend(id); };
    co_await writeThenReload(write, QStringLiteral("Freundschaft abgeschlossen"));
}

QCoro::Task<void> CommunityFeature::toggleChallengeParticipation(Challenge challenge)
{
    // The flag as the row showed it at the tap decides, not the overview held now.
    const auto write = [id = challenge.id, joined = challenge.joined](const APIClient &writer) {
        // For example, a row shown with joined true sends leaveChallenge, even if a later overview
        // says otherwise.
        return joined ? writer.leaveChallenge(id) : writer.joinChallenge(id);
    };
    co_await writeThenReload(write, QStringLiteral("Challenge abgeschlossen"));
}

QCoro::Task<void> CommunityFeature::createFriendChallenge(FriendChallengeRequest request)
{
    QPointer<CommunityFeature> self(this);
    // Shared so that the write lambda, copied into a std::function, and this coroutine see the
    // same Challenge once the write returns.
    auto created = std::make_shared<Challenge>();
    const auto write = [created, request](const APIClient &writer) -> QCoro::Task<void> {
        *created = co_await writer.createFriendChallenge(request);
    };
    // A failed reload is silent here: the created challenge goes first into the list held.
    const bool reloadFailed = co_await writeThenReload(write, std::nullopt);
    // Only a failed reload leads to patching the held overview; a successful reload has already
    // published the server's list.
    if (!self || !reloadFailed)
        co_return;
    std::optional<CommunityOverview> overview = m_store.community();
    if (!overview)
        co_return;
    // Removing any entry with the same id first keeps a single copy when the held list already
    // contains the new challenge.
    std::erase_if(overview->challenges, [&](const Challenge &c) { return c.id == created->id; });
    overview->challenges.insert(overview->challenges.begin(), *created);
    m_store.setCommunity(std::move(overview));
}

// ---- groups ----------------------------------------------------------------------------------

void CommunityFeature::setGroups(std::optional<GroupsEnvelope> groups)
{
    // Skips the signal when the envelope is equal, for example a refresh that returns the same
    // list.
    if (sameValue(m_groups, groups))
        return;
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
}

QCoro::Task<void> CommunityFeature::loadGroupsForRefresh(QPointer<CommunityFeature> self, QUuid generation,
                                                        std::optional<QString> userID, APIClient client,
                                                        std::stop_token stop)
{
    // The stop token goes onto this client copy so the fetch belongs to the batch's stop request.
    client.stopToken = stop;
    GroupsEnvelope groups = co_await client.fetchGroups();
    // Throwing instead of returning lets the batch tell a discarded result from a published one.
    if (!self || stop.stop_requested() || !self->m_store.isCurrent(generation, userID))
        throw CancelledError();
    self->setGroups(std::move(groups));
}

std::vector<DataReloadBatch::Reload> CommunityFeature::dataLoaders()
{
    QPointer<CommunityFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    const APIClient client = m_store.apiClient();
    // Everything is captured by value now, so a reload run later still checks against the session
    // current when the loaders were built.
    return {[=](std::stop_token stop) { return loadGroupsForRefresh(self, generation, userID, client, stop); }};
}

void CommunityFeature::setGroupDetail(const QString &id, HealthGroupDetail detail)
{
    m_groupDetails.insert(id, std::move(detail));
    Q_EMIT groupDetailsChanged();
}

std::optional<HealthGroupDetail> CommunityFeature::groupDetail(const QString &id) const
{
    const auto found = m_groupDetails.constFind(id);
    if (found == m_groupDetails.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> CommunityFeature::createGroup(QString name)
{
    QPointer<CommunityFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    const APIClient creator = m_store.apiClient();
    // Failures of the creation, or of the groups fetch after it, propagate out of createGroup;
    // only the detail fetch is allowed to fail quietly.
    const HealthGroup created = co_await creator.createGroup(name);
    if (!self)
        co_return;
    const APIClient groupsReader = m_store.apiClient();
    GroupsEnvelope groups = co_await groupsReader.fetchGroups();
    if (!self || !m_store.isCurrent(generation, userID))
        co_return;
    setGroups(std::move(groups));

    // The fallback when the detail fetch fails: the created group with the other fields defaulted,
    // so the code and link from the creation still show.
    HealthGroupDetail detail{created, {}};
    try {
        const APIClient detailReader = m_store.apiClient();
        HealthGroupDetail loaded = co_await detailReader.fetchGroup(created.id);
        // The code and link come only with the creation's answer.
        loaded.group.joinCode = created.joinCode;
        loaded.group.joinUrl = created.joinUrl;
        detail = std::move(loaded);
    } catch (...) {
    }
    if (!self || !m_store.isCurrent(generation, userID))
        co_return;
    setGroupDetail(created.id, std::move(detail));
    m_store.setStatus(QStringLiteral("Gruppe erstellt · antippen, um Mitglieder und Einladungscode zu sehen"));
}

QCoro::Task<void> CommunityFeature::joinGroup(QString code)
{
    QPointer<CommunityFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    const APIClient joiner = m_store.apiClient();
    HealthGroup joined;
    try {
        joined = co_await joiner.joinGroup(code);
    } catch (...) {
        // The server knows no group under this code.
        rethrowForStatus(std::current_exception(), 404, QStringLiteral("Dieser Einladungscode ist ungültig."));
    }
    if (!self)
        co_return;
    const APIClient groupsReader = m_store.apiClient();
    GroupsEnvelope groups = co_await groupsReader.fetchGroups();
    if (!self || !m_store.isCurrent(generation, userID))
        co_return;
    setGroups(std::move(groups));
    // Stays empty when the fetch fails; then only the groups list and the status change.
    std::optional<HealthGroupDetail> detail;
    try {
        const APIClient detailReader = m_store.apiClient();
        detail = co_await detailReader.fetchGroup(joined.id);
    } catch (...) {
    }
    if (!self || !m_store.isCurrent(generation, userID))
        co_return;
    if (detail)
        setGroupDetail(joined.id, std::move(*detail));
    m_store.setStatus(QStringLiteral("Gruppe beigetreten · antippen, um die Mitglieder zu sehen"));
}

QCoro::Task<void> CommunityFeature::renewGroupJoinCode(QString groupID)
{
    QPointer<CommunityFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    const APIClient renewer = m_store.apiClient();
    const HealthGroup renewed = co_await renewer.renewJoinCode(groupID);
    if (!self)
        co_return;
    const APIClient detailReader = m_store.apiClient();
    HealthGroupDetail detail = co_await detailReader.fetchGroup(groupID);
    if (!self || !m_store.isCurrent(generation, userID))
        co_return;
    // The code and link from the renewal's answer overwrite whatever the fetched detail holds.
    detail.group.joinCode = renewed.joinCode;
    detail.group.joinUrl = renewed.joinUrl;
    setGroupDetail(groupID, std::move(detail));
    m_store.setStatus(QStringLiteral("Neuer Einladungscode erstellt"));
}

QCoro::Task<void> CommunityFeature::leaveGroup(QString id)
{
    QPointer<CommunityFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    const APIClient leaver = m_store.apiClient();
    co_await leaver.leaveGroup(id);
    if (!self)
        co_return;
    // The held detail is dropped as soon as the leave succeeds, before any session check.
    if (m_groupDetails.remove(id))
        Q_EMIT groupDetailsChanged();

    // The membership has ended: what follows only brings the lists up to date.
    std::exception_ptr reloadFailure;
    try {
        const APIClient groupsReader = m_store.apiClient();
        GroupsEnvelope groups = co_await groupsReader.fetchGroups();
        // A groups answer for another session is dropped, but the leave still goes on to the
        // fitness reload.
        if (self && m_store.isCurrent(generation, userID))
            setGroups(std::move(groups));
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    if (!self || !m_store.isCurrent(generation, userID))
        co_return;
    if (reloadFailure) {
        // Without the reload the left group must not stay listed.
        if (std::optional<GroupsEnvelope> groups = m_groups) {
            // A copy of the held envelope with the left group removed by id, published through
            // setGroups.
            std::erase_if(groups->groups, [&](const HealthGroup &g) { return g.id == id; });
            setGroups(std::move(groups));
        }
    }
    // A leaderboard scoped to the left group falls back to no group before the fitness reload.
    if (m_leaderboard.groupID == id)
        m_leaderboard.groupID.reset();
    try {
        // Copied so the request uses the selection as it stood before the await.
        const LeaderboardQuery leaderboard = m_leaderboard;
        const APIClient fitnessReader = m_store.apiClient();
        FitnessOverview fitness = co_await fitnessReader.fetchFitness(leaderboard.period, leaderboard.groupID);
        if (self && m_store.isCurrent(generation, userID))
            m_store.setFitness(std::move(fitness));
    } catch (...) {
        // A groups failure, if there was one, is the failure reported; a later fitness failure
        // does not replace it.
        if (!reloadFailure)
            reloadFailure = std::current_exception();
    }
    if (!self)
        co_return;
    if (reloadFailure)
        reportReloadFailure(QStringLiteral("Gruppe verlassen"), reloadFailure, generation, userID);
    else
        m_store.setStatus(QStringLiteral("Gruppe verlassen"));
}

QCoro::Task<void> CommunityFeature::loadGroupDetail(QString id)
{
    // A load already running for this id makes the call a no-op, keeping one fetch per group.
    if (m_groupDetailLoadingIDs.contains(id))
        co_return;
    QPointer<CommunityFeature> self(this);
    const QUuid generation = m_store.sessionGeneration();
    const std::optional<QString> userID = m_store.currentUserID();
    m_groupDetailLoadingIDs.insert(id);
    // The old error is cleared and the loading mark set before the await, so views can show the
    // load at once.
    m_groupDetailErrors.remove(id);
    Q_EMIT groupDetailsChanged();
    // Kept from the held detail because the fetched answer may lack a code or link; they fill
    // those gaps below.
    std::optional<QString> knownCode;
    std::optional<QString> knownUrl;
    if (const auto held = groupDetail(id)) {
        knownCode = held->group.joinCode;
        knownUrl = held->group.joinUrl;
    }

    std::optional<HealthGroupDetail> loaded;
    std::exception_ptr failure;
    try {
        const APIClient detailReader = m_store.apiClient();
        loaded = co_await detailReader.fetchGroup(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // For example, a failed fetch after the session changed records neither detail nor error, yet
    // the loading mark is still removed.
    const bool current = m_store.isCurrent(generation, userID);
    if (loaded && current) {
        if (!loaded->group.joinCode)
            loaded->group.joinCode = knownCode;
        if (!loaded->group.joinUrl)
            loaded->group.joinUrl = knownUrl;
        m_groupDetails.insert(id, std::move(*loaded));
    } else if (failure && current && !isCancellation(failure)) {
        m_groupDetailErrors.insert(id, detailLoadFailedText());
    }
    // Removed on every path that reaches here, stale sessions included; only a destroyed feature
    // skips it.
    m_groupDetailLoadingIDs.remove(id);
    Q_EMIT groupDetailsChanged();
}

// ---- leaderboards ----------------------------------------------------------------------------

QCoro::Task<void> CommunityFeature::selectLeaderboard(std::optional<QString> groupID, QString period)
{
    const LeaderboardQuery asked{period, groupID};
    // Held before the fetch, so the check against store->leaderboardQuery() compares with the
    // latest pick.
    m_leaderboard = asked;
    m_store.settings().setValue(QLatin1String(leaderboardPeriodKey), period);
    DataLoadToken token(m_store);
    Q_EMIT m_store.dataReloadStarted();
    QPointer<TorvaneStore> store(&m_store);
    const QUuid generation = m_store.sessionGeneration();
    try {
        const APIClient fitnessReader = m_store.apiClient();
        FitnessOverview fitness = co_await fitnessReader.fetchFitness(period, groupID);
        // Only the answer for the selection held now is shown (A→B→A takes the first A answer too).
        if (store && store->sessionGeneration() == generation && store->leaderboardQuery() == asked)
            store->setFitness(std::move(fitness));
    } catch (...) {
        // Errors are reported even after the selection has changed, but never for another session.
        if (store && store->sessionGeneration() == generation)
            store->handleError(std::current_exception());
    }
}

// ---- invitation links ------------------------------------------------------------------------

void CommunityFeature::showJoinedGroup(const HealthGroup &group)
{
    m_groupToShow = group;
    Q_EMIT groupToShowChanged();
}

std::optional<HealthGroup> CommunityFeature::takeGroupToShow()
{
    // Hands the group out once and leaves none behind, so a second call returns nullopt.
    return std::exchange(m_groupToShow, std::nullopt);
}

} // namespace brevaro
