/*
 * Keeps the story feature's server state and runs its requests. refresh reads the catalog and,
 * only while the feature is on, the journeys and rewards; start and mutateJourney send a change
 * and then refresh, and so does postChoice. Each request copies the client and notes the
 * generation first. It applies its answer only while that generation still holds, so reset, which
 * makes a new one, voids the requests still in flight. publish writes a field and emits its signal
 * only on a real change, and the media cache's two signals are passed on as the store's own.
 */
#include "stories/StoryClientStore.h"

#include "api/APIClientRun.h"
#include "async/Errors.h"
#include "platform/media/MediaBackend.h"
#include "store/ErrorDescription.h"

#include <algorithm>
#include <stdexcept>

namespace brevaro {

namespace {

// Read with fetchArray in refresh; the catalog comes from its own client call.
const QString journeysPath = QStringLiteral("/api/v1/story-adventures/journeys");
const QString rewardsPath = QStringLiteral("/api/v1/story-adventures/rewards");

// Publishes a value only when it differs, so an unchanged answer redraws nothing.
template <class T, class Signal>
void publish(StoryClientStore *store, T &field, T value, Signal signal)
{
    // Needs == on T; an equal value leaves the field alone and emits nothing. For example,
    // setLoading(false) while not loading signals no change.
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(store->*signal)();
}

// Thrown by postChoice without a client, so its caller sees a failure instead of a silent return.
class AccountUnavailable : public std::runtime_error
{
public:
    AccountUnavailable() : std::runtime_error("Konto nicht verfügbar") {}
};

// A journey without a member list has no active member; otherwise the account must appear with
// status "active".
bool isActiveMember(const StoryJourney &journey, const QString &accountID)
{
    if (!journey.members)
        return false;
    return std::any_of(journey.members->begin(), journey.members->end(), [&](const StoryMember &member) {
        return member.userId == accountID && member.status == u"active";
    });
}

} // namespace

StoryClientStore::StoryClientStore(QObject *parent)
    : QObject(parent)
{
    connect(&m_media, &StoryMediaCache::filesChanged, this, &StoryClientStore::filesChanged);
    connect(&m_media, &StoryMediaCache::mediaInfoChanged, this, &StoryClientStore::mediaInfoChanged);
}

StoryClientStore::~StoryClientStore() = default;

void StoryClientStore::configure(const APIClient &client, const QString &accountID)
{
    // Only an account change resets; a new client for the same account keeps lists and media.
    // reset runs before the assignments because it clears m_client and m_accountID.
    if (accountID != m_accountID)
        reset();
    m_client = client;
    m_accountID = accountID;
}

void StoryClientStore::reset()
{
    // The new value makes each running refresh or change of the old account drop its answer.
    m_generation = QUuid::createUuid();
    m_client.reset();
    m_accountID.clear();
    m_journeysRead = false;
    m_media.reset();
    if (m_player) {
        m_player->unload();
        m_player->deleteLater();
        m_player = nullptr;
        Q_EMIT playerChanged();
    }
    // publish emits only for lists that were not already empty.
    publish(this, m_catalog, {}, &StoryClientStore::catalogChanged);
    publish(this, m_journeys, {}, &StoryClientStore::journeysChanged);
    publish(this, m_rewards, {}, &StoryClientStore::rewardsChanged);
    setLoading(false);
    setError(std::nullopt);
}

void StoryClientStore::setLoading(bool loading)
{
    publish(this, m_loading, loading, &StoryClientStore::loadingChanged);
}

void StoryClientStore::setError(std::optional<QString> error)
{
    publish(this, m_error, std::move(error), &StoryClientStore::errorChanged);
}

void StoryClientStore::report(const std::exception_ptr &failure, const QUuid &generation)
{
    // Errors from an older generation and cancellations, such as the screen's stop, leave error as
    // it is.
    if (generation != m_generation || isCancellation(failure))
        return;
    setError(describeError(failure));
}

QCoro::Task<void> StoryClientStore::refresh()
{
    return refresh(std::stop_token());
}

QCoro::Task<void> StoryClientStore::refresh(std::stop_token stop)
{
    // m_loading is the guard against a second refresh. Each exit that still belongs to this
    // generation clears it; for the others, reset has already cleared it.
    if (!m_client || m_loading)
        co_return;
    // The store may be gone when a suspended await resumes, so current() checks the pointer before
    // the generation.
    QPointer<StoryClientStore> self(this);
    const QUuid generation = m_generation;
    // The journeys' failure cancels the rewards request; the caller's stop cancels everything.
    std::stop_source requests;
    // Forwards the caller's stop into the refresh's own source; both live in this frame, so the
    // reference capture stays valid until the refresh ends.
    const std::stop_callback forward(stop, [&requests] { requests.request_stop(); });
    APIClient client = *m_client;
    // Only this copy gets the per-refresh token; m_client keeps its own.
    client.stopToken = requests.get_token();
    const auto current = [&] { return self && self->m_generation == generation; };
    setLoading(true);

    StoryCatalog catalog;
    try {
        catalog = co_await client.fetchStoryCatalog();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Not clearing loading for an older generation keeps the guard of a refresh already
        // running for the new account.
        if (current()) {
            report(failure, generation);
            setLoading(false);
        }
        co_return;
    }
    if (!current())
        co_return;
    publish(this, m_enabled, catalog.enabled, &StoryClientStore::enabledChanged);
    publish(this, m_catalog, std::move(catalog.stories), &StoryClientStore::catalogChanged);
    // Feature off: the lists are emptied and journeysRead is set, so the empty list counts as the
    // account's answer.
    if (!m_enabled) {
        publish(this, m_journeys, {}, &StoryClientStore::journeysChanged);
        publish(this, m_rewards, {}, &StoryClientStore::rewardsChanged);
        m_journeysRead = true;
        Q_EMIT watchEnvelopeDue();
        if (current())
            setLoading(false);
        co_return;
    }

    // Both tasks exist before either is awaited, and they share the token that a journeys failure
    // stops.
    QCoro::Task<std::vector<StoryJourney>> journeysRequest = client.fetchArray<StoryJourney>(journeysPath);
    QCoro::Task<std::vector<StoryEarnedReward>> rewardsRequest = client.fetchArray<StoryEarnedReward>(rewardsPath);
    std::vector<StoryJourney> journeys;
    std::vector<StoryEarnedReward> rewards;
    std::exception_ptr journeysFailure;
    std::exception_ptr rewardsFailure;
    try {
        journeys = co_await std::move(journeysRequest);
    } catch (...) {
        journeysFailure = std::current_exception();
        // Stops the rewards request; its failure is then ignored because the journeys failure is
        // reported first.
        requests.request_stop();
    }
    try {
        rewards = co_await std::move(rewardsRequest);
    } catch (...) {
        rewardsFailure = std::current_exception();
    }
    if (!current())
        co_return;
    // On either failure the lists keep their last published values and journeysRead stays as it
    // was.
    if (journeysFailure) {
        report(journeysFailure, generation);
    } else if (rewardsFailure) {
        report(rewardsFailure, generation);
    } else {
        publish(this, m_journeys, std::move(journeys), &StoryClientStore::journeysChanged);
        publish(this, m_rewards, std::move(rewards), &StoryClientStore::rewardsChanged);
        m_journeysRead = true;
        setError(std::nullopt);
        Q_EMIT watchEnvelopeDue();
    }
    // Reached on success and on failure alike.
    setLoading(false);
}

QCoro::Task<void> StoryClientStore::start(StoryDefinition story, QString kind)
{
    if (!m_client)
        co_return;
    // The team flag is true only for kind "team".
    const StoryStartRequest request{story.id, kind, kind == u"team"};
    // The request is captured by value so the operation owns its copy. The started journey is
    // ignored; the refresh that follows brings it in.
    JourneyOperation operation = [request](APIClient client) -> QCoro::Task<void> {
        const StoryJourney started = co_await client.startStoryJourney(request);
        Q_UNUSED(started)
    };
    co_await mutateJourney(std::move(operation));
}

QCoro::Task<void> StoryClientStore::mutateJourney(JourneyOperation operation)
{
    if (!m_client)
        co_return;
    QPointer<StoryClientStore> self(this);
    const QUuid generation = m_generation;
    const APIClient client = *m_client;
    std::exception_ptr failure;
    try {
        co_await operation(client);
    } catch (...) {
        failure = std::current_exception();
    }
    // A change that outlived a reset is neither reported nor followed by a refresh.
    if (!self || self->m_generation != generation)
        co_return;
    if (failure) {
        report(failure, generation);
        co_return;
    }
    // If a refresh is already running, this one returns at once and the change shows with a later
    // one.
    co_await refresh();
}

QCoro::Task<void> StoryClientStore::choose(APIClient client, StoryJourney journey, StoryEdge edge)
{
    StoryChoiceRequest request;
    // Node and revision come from the journey as last read; each call gets a fresh uppercase UUID
    // without braces as its request id.
    request.nodeId = journey.currentNode;
    request.edgeId = edge.id;
    request.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.revision = journey.revision;
    const StoryJourney answered = co_await client.chooseStoryOption(journey.id, request);
    Q_UNUSED(answered)
}

QCoro::Task<void> StoryClientStore::team(APIClient client, StoryJourney journey, QString action, QString userID)
{
    // The third field is true only for "accept".
    const StoryTeamRequest request{action, userID, action == u"accept"};
    co_await client.setStoryTeam(journey.id, request);
}

QCoro::Task<QString> StoryClientStore::file(QString id, bool certificate)
{
    return m_media.file(std::move(id), certificate, m_client);
}

// Also runs when there is no backend: m_player becomes null, playerChanged is still emitted and
// null is returned.
MediaPlayback *StoryClientStore::player(const QUrl &file)
{
    if (m_player) {
        m_player->unload();
        m_player->deleteLater();
    }
    MediaBackend *media = mediaBackend();
    // The new player leaves its unique_ptr and becomes a child of this store.
    m_player = media ? media->makePlayback(file).release() : nullptr;
    if (m_player)
        m_player->setParent(this);
    Q_EMIT playerChanged();
    return m_player;
}

// For example, limit 2 with three qualifying journeys returns the first two; limit 0 returns none.
std::vector<StoryJourney> StoryClientStore::watchJourneys(std::size_t limit) const
{
    std::vector<StoryJourney> chosen;
    for (const StoryJourney &journey : m_journeys) {
        if (chosen.size() >= limit)
            break;
        if (journey.status == u"active" && isActiveMember(journey, m_accountID))
            chosen.push_back(journey);
    }
    return chosen;
}

QStringList StoryClientStore::watchMediaIDs(const StoryJourney &journey)
{
    // Always three entries. If the current node is not found, the picture and narration stay empty
    // strings.
    QStringList ids{journey.story.mapId, QString(), QString()};
    const auto &nodes = journey.story.nodes;
    const auto current = std::find_if(nodes.begin(), nodes.end(),
                                      [&](const StoryNode &node) { return node.id == journey.currentNode; });
    if (current != nodes.end()) {
        ids[1] = current->content.imageId;
        ids[2] = current->content.audioId;
    }
    return ids;
}

QCoro::Task<void> StoryClientStore::postChoice(QString journeyID, StoryChoiceRequest choice)
{
    if (!m_client)
        throw AccountUnavailable();
    QPointer<StoryClientStore> self(this);
    const QUuid generation = m_generation;
    const APIClient client = *m_client;
    const StoryJourney answered = co_await client.chooseStoryOption(journeyID, choice);
    Q_UNUSED(answered)
    if (!self || self->m_generation != generation)
        throw CancelledError();
    // Only reached while the store lives and its generation is unchanged. A failure of this
    // refresh goes to error, not to the caller.
    co_await self->refresh();
}

} // namespace brevaro
