/*
 * Backs the stories page by turning StoryClientStore's catalog, journeys and rewards into row
 * lists for four models: journeys, the opened journey, rewards and catalog. Every data signal from
 * the stores runs rebuild(), as do most local state changes. rebuild() regenerates every row from
 * scratch and then fetches the images the rows found missing from the media cache. activate()
 * starts a task that refreshes the store every pollInterval, and the first-load token is released
 * only once the first refresh and all pending image fetches are done. Team start, join and leave
 * go through a pending confirmation that confirm() dispatches. Media, images and certificates are
 * fetched asynchronously, with callbacks that run only while this object exists.
 */
#include "stories/StoryAdventuresViewModel.h"

#include "ui/LinkOpening.h"

#include "async/Errors.h"
#include "stories/JourneyGeometry.h"
#include "stories/StoryClientStore.h"
#include "stories/StoryPresentation.h"
#include "store/TorvaneStore.h"

#include <QImageReader>
#include <QUrl>

#include <algorithm>

namespace brevaro {

namespace {

// Written into a player's or certificate's error state when its fetch returns no path.
const QString mediaFailure = QStringLiteral("Medium konnte nicht geladen werden");
const QString certificateFailure = QStringLiteral("Urkunde konnte nicht geladen werden");

// A journey without a members list has no members.
bool isMember(const StoryJourney &journey, const QString &accountID)
{
    return journey.members && std::any_of(journey.members->begin(), journey.members->end(), [&](const StoryMember &m) {
               return m.userId == accountID;
           });
}

QCoro::Task<void> pollStories(TorvaneStore *store, StoryClientStore *stories, Clock *clock,
                              QPointer<QObject> page, std::function<void()> firstLoadDone, std::stop_token stop)
{
    // Runs before the first refresh. firstLoadDone captures the view model, so it is called only
    // while the page pointer is still set.
    store->configureAdventures();
    co_await stories->refresh(stop);
    if (page)
        firstLoadDone();
    while (!stop.stop_requested()) {
        try {
            // sleepFor throws CancelledError when a stop is requested. It is caught so the check
            // below ends the task with co_return rather than an exception.
            co_await clock->sleepFor(StoryAdventuresViewModel::pollInterval, stop);
        } catch (const CancelledError &) {
        }
        if (stop.stop_requested())
            co_return;
        co_await stories->refresh(stop);
    }
}

// Waits for a file and hands the outcome (a path, or empty after a failure) to `done`, if the
// page still exists.
QCoro::Task<void> fetchFile(StoryClientStore *stories, QString id, bool certificate, QPointer<QObject> page,
                            std::function<void(QString)> done)
{
    // Any failure becomes an empty path, which every done callback in this file treats as failure.
    QString path;
    try {
        path = co_await stories->file(id, certificate);
    } catch (...) {
        path.clear();
    }
    if (page)
        done(path);
}

} // namespace

StoryAdventuresViewModel::StoryAdventuresViewModel(TorvaneStore &store, StoryClientStore &stories, Clock &clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_stories(stories)
    , m_clock(clock)
    , m_journeys(this)
    , m_rewards(this)
    , m_catalog(this)
    , m_opened(this)
{
    // The rows depend on all of these signals, so each one rebuilds. Errors and loading only
    // change what the page reads through errorText() and loading().
    for (auto signal : {&StoryClientStore::catalogChanged, &StoryClientStore::journeysChanged,
                        &StoryClientStore::rewardsChanged, &StoryClientStore::enabledChanged,
                        &StoryClientStore::filesChanged, &StoryClientStore::mediaInfoChanged})
        connect(&m_stories, signal, this, &StoryAdventuresViewModel::rebuild);
    connect(&m_stories, &StoryClientStore::errorChanged, this, &StoryAdventuresViewModel::stateChanged);
    connect(&m_stories, &StoryClientStore::loadingChanged, this, &StoryAdventuresViewModel::loadingChanged);
    connect(&m_store, &TorvaneStore::communityChanged, this, &StoryAdventuresViewModel::rebuild);
    // Fills the models before activate() or any signal.
    rebuild();
}

StoryAdventuresViewModel::~StoryAdventuresViewModel()
{
    // Stops the poll task first, because its work holds pointers to the stores and clock this
    // object refers to.
    m_poll.cancel();
    if (m_player)
        m_player->pause();
}

void StoryAdventuresViewModel::activate()
{
    // Held until endFirstLoadWhenSettled() resets it.
    m_firstLoad = std::make_unique<DataLoadToken>(m_store);
    const QPointer<QObject> page(this);
    std::function<void()> firstLoadDone = [this] {
        m_firstRefreshDone = true;
        endFirstLoadWhenSettled();
    };
    // The work captures the stores and clock by pointer rather than this, and the page pointer
    // guards the only call back into the view model.
    TaskHandle::Work work = [store = &m_store, stories = &m_stories, clock = &m_clock, page,
                             firstLoadDone](std::stop_token stop) {
        return pollStories(store, stories, clock, page, firstLoadDone, std::move(stop));
    };
    m_poll.start(std::move(work));
}

void StoryAdventuresViewModel::endFirstLoadWhenSettled()
{
    // Called when the first refresh finishes and when each image fetch finishes, so whichever
    // comes last releases the token.
    if (m_firstRefreshDone && m_pendingImages.isEmpty())
        m_firstLoad.reset();
}

QString StoryAdventuresViewModel::errorText() const
{
    return m_stories.error().value_or(QString());
}

bool StoryAdventuresViewModel::showsNotEnabled() const
{
    return !m_stories.enabled();
}

bool StoryAdventuresViewModel::showsCatalog() const
{
    return m_stories.enabled();
}

bool StoryAdventuresViewModel::showsRewards() const
{
    return !m_stories.rewards().empty();
}

bool StoryAdventuresViewModel::loading() const
{
    return m_stories.loading();
}

QString StoryAdventuresViewModel::confirmationTitle() const
{
    switch (m_confirmation) {
    case Confirmation::none: return {};
    case Confirmation::teamStart:
        return QStringLiteral("Team erstellen? Dein Alias und deine Reisekilometer werden mit dem Team geteilt.");
    case Confirmation::join: return QStringLiteral("Alias und Reisekilometer mit dem Team teilen?");
    case Confirmation::leave: return QStringLiteral("Diese Reise wirklich verlassen?");
    }
    // Reached only for values outside the enum, since every listed case returns.
    return {};
}

QString StoryAdventuresViewModel::confirmationAction() const
{
    switch (m_confirmation) {
    case Confirmation::none: return {};
    case Confirmation::teamStart: return QStringLiteral("Team erstellen");
    case Confirmation::join: return QStringLiteral("Beitreten");
    case Confirmation::leave: return QStringLiteral("Verlassen");
    }
    return {};
}

bool StoryAdventuresViewModel::confirmationDestructive() const
{
    return m_confirmation == Confirmation::leave;
}

std::optional<QString> StoryAdventuresViewModel::teamStartStory() const
{
    if (m_confirmation != Confirmation::teamStart)
        return std::nullopt;
    return m_confirmationSubject;
}

QString StoryAdventuresViewModel::playbackSymbol() const
{
    const bool playing = m_player && m_player->isPlaying();
    return playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

double StoryAdventuresViewModel::playbackProgress() const
{
    // An unknown or zero duration gives 0 instead of dividing by zero. Example: position 30000
    // with duration 120000 gives 0.25.
    if (!m_player || m_player->duration() <= 0)
        return 0;
    return std::clamp(double(m_player->position()) / double(m_player->duration()), 0.0, 1.0);
}

// ---- rows ---------------------------------------------------------------------------------------

StoryImageRow StoryAdventuresViewModel::imageRow(const QString &id)
{
    StoryImageRow row;
    row.id = id;
    // An empty id gives a hidden row, and nothing is requested for it.
    row.shown = !id.isEmpty();
    if (!row.shown)
        return row;
    const auto entry = m_stories.media().cached(id, false);
    if (!entry) {
        // Recorded for requestImages(). The row has no source until a later rebuild finds the file
        // in the cache.
        m_wantedImages.insert(id);
        return row;
    }
    // Only the header is read here; the picture itself is decoded by the view, off this thread.
    QImageReader reader(entry->path);
    reader.setDecideFormatFromContent(true);
    // A non-image content type or an unreadable header leaves the row shown but without a source.
    if (!entry->contentType.startsWith(u"image/") || !reader.canRead())
        return row;
    row.source = QUrl::fromLocalFile(entry->path).toString();
    const QSize size = reader.size();
    // The aspect ratio keeps its default when the header gives no usable size.
    if (size.width() > 0 && size.height() > 0)
        row.aspect = double(size.width()) / double(size.height());
    return row;
}

StoryMediaRow StoryAdventuresViewModel::mediaRow(const QString &key, const QString &id, bool video) const
{
    StoryMediaRow row;
    row.key = key;
    row.id = id;
    row.video = video;
    // A key that has never played keeps the defaults: not loading, no error and no player shown.
    const auto state = m_players.find(key);
    if (state != m_players.end()) {
        row.loading = state->second.loading;
        row.error = state->second.error;
        row.showsPlayer = state->second.shown;
    }
    if (row.loading)
        row.label = QStringLiteral("Wird geladen …");
    else
        row.label = video ? QStringLiteral("Video abspielen") : QStringLiteral("Erzählung abspielen");
    row.symbol = video ? QStringLiteral("play.rectangle") : QStringLiteral("headphones");
    // Active only while a player exists and this key started it.
    row.active = m_player && key == m_activePlayer;
    row.playerHeight = video ? 240 : 90;
    return row;
}

StoryEncounterRow StoryAdventuresViewModel::encounterRow(const QString &scope, const StoryNode &node)
{
    StoryEncounterRow row;
    row.nodeId = node.id;
    row.title = node.title;
    row.text = node.content.text;
    const auto &info = m_stories.mediaInfo();
    for (const QString &id : {node.content.imageId, node.content.audioId, node.content.videoId}) {
        // Empty ids skip the lookup, and ids without media info add no note.
        const auto found = id.isEmpty() ? info.end() : info.find(id);
        if (found == info.end())
            continue;
        row.notes.push_back({id, found->second.aiGenerated, found->second.attribution, found->second.transcript});
    }
    row.image = imageRow(node.content.imageId);
    // The key has the form scope:nodeId:audio or scope:nodeId:video, for example
    // "current:j1:n3:audio". The current and diary scopes differ, so the same node gets separate
    // player state in each place.
    const QString key = scope + u':' + node.id;
    if (!node.content.audioId.isEmpty())
        row.players.push_back(mediaRow(key + QStringLiteral(":audio"), node.content.audioId, false));
    if (!node.content.videoId.isEmpty())
        row.players.push_back(mediaRow(key + QStringLiteral(":video"), node.content.videoId, true));
    return row;
}

StoryJourneyCardRow StoryAdventuresViewModel::journeyRow(const StoryJourney &journey)
{
    const QString &account = m_stories.accountID();
    const JourneyGeometry geometry(journey);
    StoryJourneyCardRow row;
    row.journeyId = journey.id;
    row.kindLabel = journey.kind == u"team" ? QStringLiteral("Gemeinsame Reise") : QStringLiteral("Deine Reise");
    row.title = journey.story.title;
    row.mission = journey.story.mission;
    row.member = isMember(journey, account);
    // Non-members get only the header fields, so none of their images are requested.
    if (!row.member)
        return row;

    row.map.image = imageRow(journey.story.mapId);
    row.map.paths = storyMapPaths(journey.story);
    row.map.trail = geometry.trail();
    row.map.position = geometry.position();
    row.map.accessibleName = storyMapAccessibleName(journey.travelledMeters);
    row.distanceLine = storyKilometres(journey.travelledMeters) + QStringLiteral(" gereist · ")
                       + storyKilometres(journey.bankedMeters) + QStringLiteral(" vorgemerkt");
    if (journey.shortfallMeters > 0) {
        row.shortfallLine = QStringLiteral("Nach Datenkorrektur noch ") + storyKilometres(journey.shortfallMeters)
                            + QStringLiteral(" aufzuholen.");
    }
    if (const auto node = geometry.encounter())
        row.encounter.push_back(encounterRow(QStringLiteral("current:") + journey.id, *node));
    row.completed = journey.status == u"completed";

    const bool captain = journey.captainId == account;
    const std::vector<StoryEdge> noChoices;
    const std::vector<StoryEdge> &choices = journey.choices ? *journey.choices : noChoices;
    // Only the captain gets choice buttons; other members get a hint, and only when there are
    // choices.
    if (captain) {
        for (const StoryEdge &edge : choices)
            row.choices.push_back({edge.id, edge.label + QStringLiteral(" · ") + storyKilometres(edge.meters)});
    } else if (!choices.empty()) {
        row.choiceHint = QStringLiteral("Die Teamleitung entscheidet über den nächsten Weg.");
    }

    if (journey.visited) {
        // The diary follows the story's node order, not visit order, and an id visited twice
        // appears once.
        const QSet<QString> visited(journey.visited->begin(), journey.visited->end());
        for (const StoryNode &node : journey.story.nodes) {
            if (visited.contains(node.id))
                row.diary.push_back(encounterRow(QStringLiteral("diary:") + journey.id, node));
        }
    }

    row.team = journey.kind == u"team";
    const bool active = journey.status == u"active";
    if (journey.members) {
        for (const StoryMember &member : *journey.members) {
            // Active and completed members are listed, but only other active members can be
            // transfer targets.
            if (member.status == u"active" || member.status == u"completed")
                row.members.push_back({member.userId, member.alias, storyKilometres(member.contribution)});
            if (member.status == u"active" && member.userId != account)
                row.transferTargets.push_back({member.userId, member.alias, {}});
        }
    }
    // Team tools, transfer targets and friends appear only for the captain of an active journey.
    row.showsTeamTools = captain && active;
    if (!row.showsTeamTools)
        row.transferTargets.clear();
    if (row.showsTeamTools && m_store.community()) {
        for (const Friend &friendEntry : m_store.community()->friends) {
            if (friendEntry.status == u"accepted")
                row.friends.push_back({friendEntry.id, friendEntry.alias, {}});
        }
    }
    // Matches confirm(): a captain ends the adventure, while other members leave it.
    if (active)
        row.leaveLabel = captain ? QStringLiteral("Abenteuer beenden") : QStringLiteral("Team verlassen");
    return row;
}

void StoryAdventuresViewModel::rebuild()
{
    // Cleared so that requestImages() sees only the ids this rebuild found missing.
    m_wantedImages.clear();
    std::vector<StoryJourneyCardRow> journeys;
    journeys.reserve(m_stories.journeys().size());
    for (const StoryJourney &journey : m_stories.journeys())
        journeys.push_back(journeyRow(journey));

    std::vector<StoryRewardItem> rewards;
    for (const StoryEarnedReward &earned : m_stories.rewards()) {
        StoryRewardItem row;
        row.rewardId = earned.id;
        row.title = earned.reward.title;
        row.image = imageRow(earned.reward.imageId);
        row.detail = earned.reward.detail;
        row.certificate = earned.reward.kind == u"certificate";
        const auto certificate = m_certificates.find(earned.id);
        if (certificate != m_certificates.end()) {
            row.certificateLoaded = !certificate->second.path.isEmpty();
            row.error = certificate->second.error;
        }
        rewards.push_back(std::move(row));
    }

    std::vector<StoryCardRow> catalog;
    const QString &account = m_stories.accountID();
    // Computed once for all catalog cards. A running journey of one kind turns off that kind's
    // start flag on every card.
    const bool soloRunning = hasActiveJourney(m_stories.journeys(), QStringLiteral("solo"), account);
    const bool teamRunning = hasActiveJourney(m_stories.journeys(), QStringLiteral("team"), account);
    for (const StoryDefinition &story : m_stories.catalog()) {
        catalog.push_back({story.id, imageRow(story.mapId), story.title, story.mission,
                           storySportLine(story.sportFactors), storyTeamModeLine(story.teamMode), !soloRunning,
                           !teamRunning});
    }

    std::vector<StoryJourneyCardRow> opened;
    // Copied from the journeys rows, so the opened view shows the same card values.
    for (const StoryJourneyCardRow &row : journeys) {
        if (row.journeyId == m_openedJourney)
            opened.push_back(row);
    }
    // Matched by id: a card that stays keeps its delegate, and with it its open sections and the
    // page's scroll position, while a player starts or a poll brings new values.
    m_opened.setRows(std::move(opened), &StoryJourneyCardRow::journeyId);
    m_journeys.setRows(std::move(journeys), &StoryJourneyCardRow::journeyId);
    m_rewards.setRows(std::move(rewards), &StoryRewardItem::rewardId);
    m_catalog.setRows(std::move(catalog), &StoryCardRow::storyId);
    Q_EMIT stateChanged();
    requestImages();
}

void StoryAdventuresViewModel::requestImages()
{
    for (const QString &id : std::as_const(m_wantedImages)) {
        // m_requestedImages is never cleared, so each id is fetched at most once, even when its
        // fetch returned no path.
        if (m_requestedImages.contains(id) || !StoryMediaCache::isValidID(id))
            continue;
        m_requestedImages.insert(id);
        m_pendingImages.insert(id);
        // The path is ignored, and finishing only updates the first-load bookkeeping.
        std::function<void(QString)> done = [this, id](const QString &) {
            m_pendingImages.remove(id);
            endFirstLoadWhenSettled();
        };
        fetchFile(&m_stories, id, false, QPointer<QObject>(this), std::move(done));
    }
}

// ---- actions ------------------------------------------------------------------------------------

const StoryJourney *StoryAdventuresViewModel::journey(const QString &id) const
{
    const auto &journeys = m_stories.journeys();
    const auto found = std::find_if(journeys.begin(), journeys.end(), [&](const StoryJourney &j) { return j.id == id; });
    return found == journeys.end() ? nullptr : &*found;
}

void StoryAdventuresViewModel::openJourney(int index)
{
    const auto &journeys = m_stories.journeys();
    // An index out of range clears the opened journey.
    m_openedJourney = index >= 0 && std::size_t(index) < journeys.size() ? journeys[std::size_t(index)].id : QString();
    rebuild();
}

void StoryAdventuresViewModel::refresh()
{
    m_stories.refresh();
}

void StoryAdventuresViewModel::startSolo(const QString &storyID)
{
    const auto &catalog = m_stories.catalog();
    const auto story = std::find_if(catalog.begin(), catalog.end(), [&](const StoryDefinition &s) { return s.id == storyID; });
    if (story != catalog.end())
        m_stories.start(*story, QStringLiteral("solo"));
}

void StoryAdventuresViewModel::askTeamStart(const QString &storyID)
{
    m_confirmation = Confirmation::teamStart;
    m_confirmationSubject = storyID;
    Q_EMIT confirmationChanged();
}

void StoryAdventuresViewModel::askJoin(const QString &journeyID)
{
    m_confirmation = Confirmation::join;
    m_confirmationSubject = journeyID;
    Q_EMIT confirmationChanged();
}

void StoryAdventuresViewModel::askLeave(const QString &journeyID)
{
    m_confirmation = Confirmation::leave;
    m_confirmationSubject = journeyID;
    Q_EMIT confirmationChanged();
}

void StoryAdventuresViewModel::confirm()
{
    // Copied first because dismiss() clears both fields and emits confirmationChanged before the
    // action runs.
    const Confirmation open = m_confirmation;
    const QString subject = m_confirmationSubject;
    dismiss();
    switch (open) {
    case Confirmation::none: break;
    case Confirmation::teamStart: {
        const auto &catalog = m_stories.catalog();
        const auto story = std::find_if(catalog.begin(), catalog.end(), [&](const StoryDefinition &s) { return s.id == subject; });
        if (story != catalog.end())
            m_stories.start(*story, QStringLiteral("team"));
        break;
    }
    case Confirmation::join: teamAction(subject, QStringLiteral("accept"), {}); break;
    case Confirmation::leave:
        if (const StoryJourney *leaving = journey(subject)) {
            // Whether the user is captain is decided when confirm() runs, not when the question
            // was asked.
            const bool captain = leaving->captainId == m_stories.accountID();
            teamAction(subject, captain ? QStringLiteral("end") : QStringLiteral("leave"), {});
        }
        break;
    }
}

void StoryAdventuresViewModel::dismiss()
{
    // Emits nothing when no question is open.
    if (m_confirmation == Confirmation::none)
        return;
    m_confirmation = Confirmation::none;
    m_confirmationSubject.clear();
    Q_EMIT confirmationChanged();
}

void StoryAdventuresViewModel::decline(const QString &journeyID)
{
    teamAction(journeyID, QStringLiteral("leave"), {});
}

void StoryAdventuresViewModel::invite(const QString &journeyID, const QString &userID)
{
    teamAction(journeyID, QStringLiteral("invite"), userID);
}

void StoryAdventuresViewModel::transfer(const QString &journeyID, const QString &userID)
{
    teamAction(journeyID, QStringLiteral("transfer"), userID);
}

void StoryAdventuresViewModel::teamAction(const QString &journeyID, const QString &action, const QString &userID)
{
    const StoryJourney *target = journey(journeyID);
    if (!target)
        return;
    // The journey is copied into the operation, so the operation does not depend on the store's
    // list, which may change before it runs.
    StoryClientStore::JourneyOperation operation = [journey = *target, action, userID](APIClient client) {
        return StoryClientStore::team(std::move(client), journey, action, userID);
    };
    m_stories.mutateJourney(std::move(operation));
}

void StoryAdventuresViewModel::choose(const QString &journeyID, const QString &edgeID)
{
    const StoryJourney *target = journey(journeyID);
    if (!target || !target->choices)
        return;
    // Only an edge among the journey's current choices is sent; unknown ids are ignored.
    const auto edge = std::find_if(target->choices->begin(), target->choices->end(),
                                   [&](const StoryEdge &e) { return e.id == edgeID; });
    if (edge == target->choices->end())
        return;
    StoryClientStore::JourneyOperation operation = [journey = *target, chosen = *edge](APIClient client) {
        return StoryClientStore::choose(std::move(client), journey, chosen);
    };
    m_stories.mutateJourney(std::move(operation));
}

void StoryAdventuresViewModel::play(const QString &key, const QString &mediaID, bool video)
{
    Q_UNUSED(video)
    m_players[key].loading = true;
    rebuild();
    std::function<void(QString)> done = [this, key](const QString &path) {
        PlayerState &state = m_players[key];
        state.loading = false;
        if (path.isEmpty()) {
            state.error = mediaFailure;
        } else {
            // On success this player replaces m_player, becomes the active key, and has its
            // signals connected before play() starts it.
            m_player = m_stories.player(QUrl::fromLocalFile(path));
            if (m_player) {
                m_activePlayer = key;
                state.shown = true;
                watchPlayer();
                m_player->play();
            } else {
                state.error = mediaFailure;
            }
        }
        // Rebuilds and notifies after either outcome, so the loading label and playback controls
        // update.
        rebuild();
        Q_EMIT playbackChanged();
    };
    fetchFile(&m_stories, mediaID, false, QPointer<QObject>(this), std::move(done));
}

void StoryAdventuresViewModel::watchPlayer()
{
    connect(m_player, &MediaPlayback::playingChanged, this, &StoryAdventuresViewModel::playbackChanged);
    connect(m_player, &MediaPlayback::positionChanged, this, &StoryAdventuresViewModel::playbackChanged);
    connect(m_player, &MediaPlayback::durationChanged, this, &StoryAdventuresViewModel::playbackChanged);
    // Queued so the rebuild runs after the player's destruction has finished.
    connect(m_player, &QObject::destroyed, this, &StoryAdventuresViewModel::rebuild, Qt::QueuedConnection);
}

void StoryAdventuresViewModel::togglePlayback()
{
    if (!m_player)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void StoryAdventuresViewModel::attachVideoOutput(QObject *output)
{
    if (m_player)
        m_player->setVideoOutput(output);
}

void StoryAdventuresViewModel::loadCertificate(const QString &rewardID)
{
    std::function<void(QString)> done = [this, rewardID](const QString &path) {
        // Creates the state on the first result for this reward.
        CertificateState &state = m_certificates[rewardID];
        if (path.isEmpty())
            state.error = certificateFailure;
        else
            state.path = path;
        rebuild();
    };
    fetchFile(&m_stories, rewardID, true, QPointer<QObject>(this), std::move(done));
}

void StoryAdventuresViewModel::shareCertificate(const QString &rewardID)
{
    const auto certificate = m_certificates.find(rewardID);
    // Does nothing until loadCertificate() has stored a path for this reward.
    if (certificate == m_certificates.end() || certificate->second.path.isEmpty())
        return;
    try {
        openLink(QUrl::fromLocalFile(certificate->second.path));
    } catch (...) {
        // Errors from opening the link go to the store's handler instead of leaving the slot.
        m_store.handleError(std::current_exception());
    }
}

} // namespace brevaro
