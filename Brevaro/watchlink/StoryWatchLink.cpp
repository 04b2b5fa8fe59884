/*
 * Answers StoryWatchSource from the story client store and forwards the store's watchEnvelopeDue
 * signal to the exchange it owns. refreshForWatch and journeysForWatch first wait for any running
 * load to end before starting their own. Because the object may be destroyed while a coroutine is
 * suspended, each resumption is checked through a QPointer.
 */
#include "watchlink/StoryWatchLink.h"

#include "stories/JourneyGeometry.h"
#include "stories/StoryClientStore.h"
#include "async/OneShotEvent.h"

#include <QPointer>

namespace brevaro {

StoryWatchLink::StoryWatchLink(StoryClientStore &stories, PhoneWatchSync &link, QObject *parent)
    : QObject(parent)
    , m_stories(stories)
    , m_exchange(*this, link)
{
    // Each watchEnvelopeDue rebuilds the envelope and pushes it to the link.
    connect(&stories, &StoryClientStore::watchEnvelopeDue, this, [this] { m_exchange.updateWatchEnvelope(); });
}

QString StoryWatchLink::watchAccountID() const
{
    return m_stories.accountID();
}

std::optional<APIClient> StoryWatchLink::watchClient() const
{
    return m_stories.client();
}

QUuid StoryWatchLink::watchGeneration() const
{
    return m_stories.generation();
}

std::vector<StoryJourney> StoryWatchLink::watchJourneys() const
{
    return m_stories.watchJourneys(StoryWatchExchange::maxJourneys);
}

StoryWatchSource::Geometry StoryWatchLink::watchGeometry(const StoryJourney &journey) const
{
    return {journeyEncounter(journey), journeyPosition(journey), journeyTrail(journey)};
}

QCoro::Task<void> StoryWatchLink::runningRefreshEnded()
{
    QPointer<StoryWatchLink> self(this);
    // Checks loading again after each change, since another load may have started in the meantime.
    while (self && self->m_stories.loading()) {
        OneShotEvent ended;
        // A new single-shot connection for each round; with this as context it goes away when the
        // object is destroyed.
        connect(&m_stories, &StoryClientStore::loadingChanged, this, [ended]() mutable { ended.set(); },
                Qt::SingleShotConnection);
        co_await ended;
    }
}

QCoro::Task<void> StoryWatchLink::refreshForWatch()
{
    QPointer<StoryWatchLink> self(this);
    // A refresh already running may have read the journeys before the action's change: the
    // refresh the action asks for starts after it, or the watch would keep the old node.
    co_await runningRefreshEnded();
    if (!self)
        co_return;
    co_await m_stories.refresh();
}

QCoro::Task<void> StoryWatchLink::journeysForWatch()
{
    QPointer<StoryWatchLink> self(this);
    co_await runningRefreshEnded();
    // Starts its own refresh only when the journeys have not been read yet.
    if (!self || self->m_stories.journeysRead())
        co_return;
    co_await m_stories.refresh();
}

QCoro::Task<QString> StoryWatchLink::watchMediaFile(QString mediaID)
{
    const QString path = co_await m_stories.file(std::move(mediaID), false);
    co_return path;
}

} // namespace brevaro
