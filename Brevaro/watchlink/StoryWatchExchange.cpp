/*
 * Builds the watch's story envelope from the source's journeys, trimming text, trail and choices
 * to fixed limits, and carries out story actions from the watch as a coroutine. Each action is
 * first checked against the configured account. Choices and media are then checked against
 * journeys read for that account. After each await that could span an account change, the
 * generation taken at the start is compared again, and a change turns the answer into a refusal.
 * Every path co_returns one dictionary with the request id and either ok or an error text.
 */
#include "watchlink/StoryWatchExchange.h"

#include "watchlink/PhoneWatchSync.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace brevaro {

namespace {

const QString noAccountForStories = QStringLiteral("Konto nicht verfügbar");
const QString notConfirmed = QStringLiteral("Aktion nicht bestätigt. Bitte am iPhone aktualisieren.");

WatchDictionary confirmed(const QString &requestID)
{
    return {{QStringLiteral("request_id"), requestID}, {QStringLiteral("ok"), true}};
}

WatchDictionary refused(const QString &requestID, const QString &text)
{
    return {{QStringLiteral("request_id"), requestID}, {QStringLiteral("error"), text}};
}

bool isActiveMember(const StoryJourney &journey, const QString &accountID)
{
    if (journey.status != u"active" || !journey.members)
        return false;
    // Requires both an active journey and an active membership for this account; a journey without
    // a member list is excluded.
    return std::any_of(journey.members->begin(), journey.members->end(), [&accountID](const StoryMember &member) {
        return member.userId == accountID && member.status == u"active";
    });
}

} // namespace

StoryWatchExchange::StoryWatchExchange(StoryWatchSource &source, PhoneWatchSync &link, WallClock clock)
    : m_source(source)
    , m_link(link)
    , m_clock(std::move(clock))
{
}

QString StoryWatchExchange::firstCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    // Counts grapheme boundaries, so combined characters and emoji count as one. Text shorter than
    // count comes back whole, and count 0 gives an empty string.
    while (characters < count && finder.toNextBoundary() != -1)
        ++characters;
    return characters < count ? text : text.left(finder.position());
}

StoryWatchEntry StoryWatchExchange::watchEntry(const StoryJourney &journey) const
{
    const StoryWatchSource::Geometry geometry = m_source.watchGeometry(journey);
    StoryWatchEntry entry;
    entry.id = journey.id;
    entry.title = journey.story.title;
    entry.mission = firstCharacters(journey.story.mission, missionCharacters);
    entry.mapId = journey.story.mapId;
    entry.encounter = geometry.encounter;
    if (entry.encounter)
        entry.encounter->content.text = firstCharacters(entry.encounter->content.text, encounterTextCharacters);
    entry.position = geometry.position;
    // Keeps the newest points: a 250-point trail starts at index 150.
    const std::size_t trailStart = geometry.trail.size() > maxTrailPoints ? geometry.trail.size() - maxTrailPoints : 0;
    entry.trail.assign(geometry.trail.begin() + std::ptrdiff_t(trailStart), geometry.trail.end());
    entry.travelledMeters = journey.travelledMeters;
    entry.bankedMeters = journey.bankedMeters;
    if (journey.choices) {
        for (const StoryEdge &edge : *journey.choices) {
            if (entry.choices.size() == maxChoices)
                break;
            StoryEdge choice = edge;
            // Choices go without their point lists to keep the envelope small.
            choice.points = std::vector<StoryPoint>{};
            entry.choices.push_back(std::move(choice));
        }
    }
    entry.revision = journey.revision;
    // Only the journey's captain may choose on the watch.
    entry.canChoose = journey.captainId == m_source.watchAccountID();
    return entry;
}

StoryWatchEnvelope StoryWatchExchange::buildEnvelope() const
{
    const QString accountID = m_source.watchAccountID();
    StoryWatchEnvelope envelope;
    envelope.accountId = accountID;
    envelope.updatedAt = m_clock.now();
    for (const StoryJourney &journey : m_source.watchJourneys()) {
        // Only entries that pass the membership test count towards the limit of maxJourneys.
        if (envelope.journeys.size() == maxJourneys)
            break;
        if (isActiveMember(journey, accountID))
            envelope.journeys.push_back(watchEntry(journey));
    }
    return envelope;
}

void StoryWatchExchange::updateWatchEnvelope()
{
    m_link.pushStoryEnvelope(buildEnvelope());
}

QCoro::Task<WatchDictionary> StoryWatchExchange::handleWatchAction(StoryWatchAction action)
{
    const QString accountID = m_source.watchAccountID();
    // An empty account, or an action queued for another account, is refused.
    if (accountID.isEmpty() || action.accountId != accountID)
        co_return refused(action.requestId, noAccountForStories);
    const std::optional<APIClient> client = m_source.watchClient();
    if (!client)
        co_return refused(action.requestId, noAccountForStories);
    // Taken before any await, so every later check compares against the state when the action
    // began.
    const QUuid generation = m_source.watchGeneration();
    // Judged against the account's journeys, never against a list not read yet (an action the
    // watch queued while the phone was off arrives at its start).
    if (action.kind == u"choice" || action.kind == u"media") {
        co_await m_source.journeysForWatch();
        if (m_source.watchGeneration() != generation)
            co_return refused(action.requestId, notConfirmed);
    }
    // For refresh actions the list is taken as it stands, without waiting for a read.
    const std::vector<StoryJourney> journeys = m_source.watchJourneys();
    const auto journey = std::find_if(journeys.begin(), journeys.end(),
                                      [&action](const StoryJourney &j) { return j.id == action.journeyId; });

    // A choice action without a choice falls through to the final refusal.
    if (action.kind == u"choice" && action.choice) {
        // Only a journey the phone shows as active may be posted to.
        if (journey == journeys.end() || journey->status != u"active")
            co_return refused(action.requestId, notConfirmed);
        try {
            co_await client->chooseStoryOption(action.journeyId, *action.choice);
        } catch (...) {
            co_return refused(action.requestId, notConfirmed);
        }
        if (m_source.watchGeneration() != generation)
            co_return refused(action.requestId, notConfirmed);
        // Confirmed only after the refresh has finished; a failed refresh does not change the
        // answer.
        co_await m_source.refreshForWatch();
        co_return confirmed(action.requestId);
    }
    if (action.kind == u"media" && action.mediaId) {
        if (journey == journeys.end())
            co_return refused(action.requestId, notConfirmed);
        const auto &nodes = journey->story.nodes;
        const auto current = std::find_if(nodes.begin(), nodes.end(),
                                          [&](const StoryNode &node) { return node.id == journey->currentNode; });
        const QString imageID = current != nodes.end() ? current->content.imageId : QString();
        const QString audioID = current != nodes.end() ? current->content.audioId : QString();
        const QString mediaID = *action.mediaId;
        // Only the map or the current node's image or audio may be requested.
        if (mediaID != journey->story.mapId && mediaID != imageID && mediaID != audioID)
            co_return refused(action.requestId, notConfirmed);
        QString file;
        try {
            file = co_await m_source.watchMediaFile(mediaID);
        } catch (...) {
            co_return refused(action.requestId, notConfirmed);
        }
        if (m_source.watchGeneration() != generation)
            co_return refused(action.requestId, notConfirmed);
        // Confirmed even when the link skips the transfer because it cannot send or has too many
        // pending.
        m_link.transferStoryMedia(mediaID, accountID, file);
        co_return confirmed(action.requestId);
    }
    if (action.kind == u"refresh") {
        co_await m_source.refreshForWatch();
        co_return confirmed(action.requestId);
    }
    co_return refused(action.requestId, notConfirmed);
}

} // namespace brevaro
