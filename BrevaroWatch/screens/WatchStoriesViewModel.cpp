/*
 * Turns the adventure store's journeys into cards for the watch story page and forwards the page's
 * taps to the store. Each store change rebuilds the whole card list. cardOf derives the map and
 * picture sources, the narration button text, and the choice buttons with their enabled state from
 * the journey together with the store's files, playback state and pending queue. The request
 * methods look up a journey by id, then either send a media, choice or refresh action through the
 * store or control narration playback. They do nothing when the store is gone, the id is unknown,
 * or a needed encounter is missing.
 */
#include "screens/WatchStoriesViewModel.h"

#include "stories/WatchAdventureStore.h"
#include "ui/Formatting.h"

#include <QImageReader>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace brevaro {

namespace {

const StoryWatchEntry *findJourney(const WatchAdventureStore &store, const QString &id)
{
    const auto &journeys = store.journeys();
    // Linear search by id; the first match wins, and nullptr marks an unknown id.
    const auto found = std::find_if(journeys.begin(), journeys.end(), [&id](const auto &j) { return j.id == id; });
    return found == journeys.end() ? nullptr : &*found;
}

// The file's URL when it is registered and decodes as a picture; empty otherwise.
QString pictureSource(const WatchAdventureStore &store, const QString &id)
{
    const auto file = store.files().find(id);
    if (file == store.files().end())
        return {};
    // canRead only checks that the file is recognised as a supported picture format. A registered
    // file that fails this check leaves the source empty, so the load button shows instead.
    QImageReader reader(file->second);
    if (!reader.canRead())
        return {};
    return QUrl::fromLocalFile(file->second).toString();
}

QString newRequestID()
{
    // An upper-case UUID without braces, made fresh for each action, so that the phone's reply can
    // be matched to its pending entry.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

WatchJourneyCard cardOf(const WatchAdventureStore &store, const StoryWatchEntry &journey)
{
    WatchJourneyCard card;
    card.id = journey.id;
    card.title = journey.title;
    card.mission = journey.mission;
    // An empty map id, an unregistered file or an undecodable file all leave mapSource empty.
    card.mapSource = pictureSource(store, journey.mapId);
    for (const StoryPoint &point : journey.trail)
        card.trail.push_back({point.x, point.y});
    card.positionX = journey.position.x;
    card.positionY = journey.position.y;
    // A decimal point whatever the locale.
    card.travelled = QString::asprintf("%.2f km gereist", journey.travelledMeters / 1000.0);
    if (journey.encounter) {
        const StoryNode &node = *journey.encounter;
        card.hasEncounter = true;
        card.encounterTitle = node.title;
        card.encounterText = node.content.text;
        // The picture row shows whenever an image id exists. Its source stays empty until the file
        // is registered and decodes.
        card.showsImageRow = !node.content.imageId.isEmpty();
        card.imageSource = card.showsImageRow ? pictureSource(store, node.content.imageId) : QString();
        card.showsNarrationRow = !node.content.audioId.isEmpty();
        // Loaded only means the audio id is registered among the store's files; the file is not
        // opened here.
        card.narrationLoaded = store.files().contains(node.content.audioId);
        const bool playsThis = store.playing() && store.playingID() == node.content.audioId;
        // Three states: a missing file asks to load; this card's narration currently playing
        // offers pause; anything else offers play. A different narration playing still shows play
        // on this card.
        card.narrationButton = !card.narrationLoaded ? QStringLiteral("Erzählung laden")
                               : playsThis           ? QStringLiteral("Pause")
                                                     : QStringLiteral("Erzählung abspielen");
        card.showsVideoHint = !node.content.videoId.isEmpty();
    }
    // Choice buttons exist only when the journey allows choosing. Otherwise a journey that has
    // choices is marked as waiting for the captain.
    if (journey.canChoose) {
        for (const StoryEdge &edge : journey.choices)
            card.choices.push_back({edge.id, edge.label});
        const auto &pending = store.pending();
        // Buttons are disabled while any choice action for this journey is still pending, so a
        // second choice is not sent before the phone's reply clears the first.
        card.choicesEnabled = std::none_of(pending.begin(), pending.end(), [&journey](const auto &entry) {
            return entry.second.kind == u"choice" && entry.second.journeyId == journey.id;
        });
    } else {
        card.waitsForCaptain = !journey.choices.empty();
    }
    return card;
}

} // namespace

WatchStoriesViewModel::WatchStoriesViewModel(WatchAdventureStore &store, QObject *parent)
    : QObject(parent)
    , m_store(&store)
{
    connect(&store, &WatchAdventureStore::changed, this, &WatchStoriesViewModel::rebuild);
    rebuild();
}

void WatchStoriesViewModel::rebuild()
{
    // The list is built from scratch on every change; without a store it ends up empty.
    std::vector<WatchJourneyCard> cards;
    if (m_store) {
        for (const StoryWatchEntry &journey : m_store->journeys())
            cards.push_back(cardOf(*m_store, journey));
    }
    m_journeys.setRows(std::move(cards));
    Q_EMIT changed();
}

bool WatchStoriesViewModel::showsSlider() const
{
    // The slider appears only when the store reports a positive duration.
    return m_store && m_store->duration() > 0;
}

double WatchStoriesViewModel::position() const
{
    return m_store ? m_store->position() : 0;
}

double WatchStoriesViewModel::sliderMaximum() const
{
    // Never below 1, so the slider keeps a valid range even while the duration is 0.
    return m_store ? std::max(m_store->duration(), 1.0) : 1.0;
}

QString WatchStoriesViewModel::timeText() const
{
    if (!m_store)
        return {};
    // Position first, then duration, both passed as seconds to formatDuration.
    return formatDuration(m_store->position()) + QStringLiteral(" / ") + formatDuration(m_store->duration());
}

QString WatchStoriesViewModel::message() const
{
    return m_store ? m_store->message() : QString();
}

bool WatchStoriesViewModel::showsResend() const
{
    return m_store && !m_store->pending().empty();
}

void WatchStoriesViewModel::requestMedia(const QString &journeyID, const QString &mediaID)
{
    // Only called after a journey lookup that already required a store, so m_store is not tested
    // again here.
    StoryWatchAction action;
    action.accountId = m_store->accountID();
    action.journeyId = journeyID;
    action.kind = QStringLiteral("media");
    action.mediaId = mediaID;
    action.requestId = newRequestID();
    // send applies the account check, the queue limit and the session state; if it refuses,
    // nothing more happens here.
    m_store->send(action);
}

void WatchStoriesViewModel::requestMap(const QString &journeyID)
{
    // The map needs no encounter, only a known journey.
    if (const StoryWatchEntry *journey = m_store ? findJourney(*m_store, journeyID) : nullptr)
        requestMedia(journey->id, journey->mapId);
}

void WatchStoriesViewModel::requestImage(const QString &journeyID)
{
    const StoryWatchEntry *journey = m_store ? findJourney(*m_store, journeyID) : nullptr;
    if (journey && journey->encounter)
        requestMedia(journey->id, journey->encounter->content.imageId);
}

void WatchStoriesViewModel::requestNarration(const QString &journeyID)
{
    const StoryWatchEntry *journey = m_store ? findJourney(*m_store, journeyID) : nullptr;
    if (journey && journey->encounter)
        requestMedia(journey->id, journey->encounter->content.audioId);
}

void WatchStoriesViewModel::toggleNarration(const QString &journeyID)
{
    const StoryWatchEntry *journey = m_store ? findJourney(*m_store, journeyID) : nullptr;
    if (!journey || !journey->encounter)
        return;
    const QString audioID = journey->encounter->content.audioId;
    // Uses the same test as the card's button label, so the tap does what the button says. Pause
    // applies to the narration already playing; otherwise playNarration starts it or, for the
    // current id, resumes it.
    if (m_store->playing() && m_store->playingID() == audioID)
        m_store->pausePlayback();
    else
        m_store->playNarration(audioID, journey->encounter->title);
}

void WatchStoriesViewModel::narrationTapped(const QString &journeyID)
{
    const StoryWatchEntry *journey = m_store ? findJourney(*m_store, journeyID) : nullptr;
    if (!journey || !journey->encounter)
        return;
    // Registration in the store's files decides between playing and loading, the same test that
    // sets narrationLoaded on the card.
    if (m_store->files().contains(journey->encounter->content.audioId))
        toggleNarration(journeyID);
    else
        requestNarration(journeyID);
}

void WatchStoriesViewModel::choose(const QString &journeyID, const QString &edgeID)
{
    const StoryWatchEntry *journey = m_store ? findJourney(*m_store, journeyID) : nullptr;
    if (!journey)
        return;
    // The edge must be among the journey's current choices, so an id from an outdated card is
    // ignored.
    const auto edge = std::find_if(journey->choices.begin(), journey->choices.end(),
                                   [&edgeID](const StoryEdge &e) { return e.id == edgeID; });
    if (edge != journey->choices.end())
        m_store->choose(*journey, *edge);
}

void WatchStoriesViewModel::seek(double seconds)
{
    if (m_store)
        m_store->seek(seconds);
}

void WatchStoriesViewModel::resendPending()
{
    if (m_store)
        m_store->resendPending();
}

void WatchStoriesViewModel::refresh()
{
    if (!m_store)
        return;
    // A refresh carries no journey id, but it still goes through send and therefore into the
    // pending queue until the phone replies.
    StoryWatchAction action;
    action.accountId = m_store->accountID();
    action.kind = QStringLiteral("refresh");
    action.requestId = newRequestID();
    m_store->send(action);
}

} // namespace brevaro
