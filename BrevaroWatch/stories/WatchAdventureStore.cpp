/*
 * Keeps the watch's copy of the phone's story journeys for one account, the queue of actions sent
 * back to the phone, the received media files and narration playback. Envelopes reach apply, which
 * checks size, decoding, account and freshness and resets everything on any failure. It saves an
 * accepted snapshot next to the media in one owner-only folder, and load replays that snapshot and
 * the saved queue. Actions enter the pending map in send before the phone is contacted and leave
 * it when handleReply matches their request id. Playback goes from playNarration through
 * asynchronous audio activation to startPlayer, and player ticks then feed position, duration and
 * the now-playing info.
 */
#include "stories/WatchAdventureStore.h"

#include "model/codec/Codec.h"
#include "platform/OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace brevaro {

namespace {

// Both files share the folder with the media, but isMediaID rejects names containing a dot, so the
// eviction in storeMedia never deletes them.
const QString snapshotFile = QStringLiteral("snapshot.json");
const QString pendingFile = QStringLiteral("pending.json");

const QString preparingConnection = QStringLiteral("iPhone-Verbindung wird vorbereitet");
const QString waitingForPhone = QStringLiteral("Wartet auf Bestätigung vom iPhone");
const QString confirmed = QStringLiteral("Bestätigt");
const QString notConfirmed = QStringLiteral("Nicht bestätigt. Bitte am iPhone aktualisieren.");
const QString sendFailedText = QStringLiteral("Noch nicht bestätigt. Bitte erneut versuchen.");
const QString mediaFailed = QStringLiteral("Medium konnte nicht gespeichert werden");
const QString mediaAvailable = QStringLiteral("Medium verfügbar");
const QString loadNarrationFirst = QStringLiteral("Erzählung zuerst laden");
const QString audioNotStarted = QStringLiteral("Audio konnte nicht gestartet werden");
const QString audioUnavailable = QStringLiteral("Audioausgabe nicht verfügbar");

Timestamp distantPast()
{
    // Serves as the update time whenever no envelope is held, at construction and after every
    // reset.
    return BrevaroWatchSnapshot::empty().updatedAt;
}

QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// The media ids a journey may show: map, encounter picture and narration (never the video).
std::vector<QString> wantedMedia(const StoryWatchEntry &journey)
{
    // The ids may be empty; every caller filters them through isMediaID before using one as a file
    // name.
    std::vector<QString> ids{journey.mapId};
    if (journey.encounter) {
        ids.push_back(journey.encounter->content.imageId);
        ids.push_back(journey.encounter->content.audioId);
    }
    return ids;
}

} // namespace

QString WatchAdventureStore::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("brevaro-watch/StoryAdventures"));
}

bool WatchAdventureStore::isMediaID(const QString &id)
{
    // Anchored, so the whole id must be 1 to 80 letters, digits, underscores or hyphens; no slash,
    // dot or empty id can reach path().
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_-]{1,80}")));
    return pattern.match(id).hasMatch();
}

WatchAdventureStore::WatchAdventureStore(Platform platform, QString directory, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_directory(std::move(directory))
    , m_clock(std::move(clock))
    , m_updatedAt(distantPast())
{
    // The remote controls are wired only when the platform provides a now-playing center, and each
    // handler tests the QPointer before calling back.
    if (NowPlayingCenter *center = m_platform.nowPlaying) {
        QPointer<WatchAdventureStore> self(this);
        connect(center, &NowPlayingCenter::playRequested, this, [self] {
            if (self)
                self->remotePlay();
        });
        connect(center, &NowPlayingCenter::pauseRequested, this, [self] {
            if (self)
                self->pausePlayback();
        });
        connect(center, &NowPlayingCenter::positionRequested, this, [self](double seconds) {
            if (self)
                self->seek(seconds);
        });
    }
}

WatchAdventureStore::~WatchAdventureStore() = default;

QString WatchAdventureStore::path(const QString &name) const
{
    return QDir(m_directory).filePath(name);
}

bool WatchAdventureStore::isFresh() const
{
    // Fresh while the last envelope's time is later than now minus freshness. Media intake,
    // playback, remote play and ticks all depend on this.
    return m_updatedAt > m_clock.now() - freshness;
}

void WatchAdventureStore::setMessage(const QString &message)
{
    m_message = message;
    Q_EMIT changed();
}

// ---- story data ---------------------------------------------------------------------------------

void WatchAdventureStore::load(const QString &accountID)
{
    // An empty account wipes the store and its folder instead of loading anything.
    if (accountID.isEmpty()) {
        reset();
        return;
    }
    bool ok = false;
    const QByteArray stored = readFile(path(snapshotFile), &ok);
    // With no stored snapshot there is nothing to restore, and the store keeps its current state.
    if (!ok)
        return;
    apply(stored, accountID);
    // apply resets on a stale, foreign or undecodable snapshot, and in that case the queue file is
    // not read either.
    if (m_accountID != accountID)
        return;
    const QByteArray queued = readFile(path(pendingFile), &ok);
    if (!ok)
        return;
    std::map<QString, StoryWatchAction> restored;
    try {
        // On any decoding failure the current queue is kept.
        restored = json::decode<std::map<QString, StoryWatchAction>>(queued, json::KeyStyle::asDeclared);
    } catch (...) {
        return;
    }
    // Entries belonging to another account are dropped before the restored queue replaces the
    // current one.
    std::erase_if(restored, [&accountID](const auto &entry) { return entry.second.accountId != accountID; });
    m_pending = std::move(restored);
    Q_EMIT changed();
}

void WatchAdventureStore::reset()
{
    stopPlayback();
    m_accountID.clear();
    m_message.clear();
    m_updatedAt = distantPast();
    m_journeys.clear();
    m_files.clear();
    m_pending.clear();
    // Deletes the snapshot, the queue and all media from disk as well as from memory.
    QDir(m_directory).removeRecursively();
    Q_EMIT changed();
}

void WatchAdventureStore::apply(const QByteArray &storyData, const QString &accountID)
{
    // Oversized data is refused before decoding; like every refusal in apply, this clears all
    // stored state.
    if (storyData.size() > watchexchange::maxEnvelopeBytes) {
        reset();
        return;
    }
    StoryWatchEnvelope envelope;
    try {
        envelope = decodeStoryEnvelope(storyData);
    } catch (...) {
        reset();
        return;
    }
    // The envelope must name the expected account and be newer than now minus freshness; an older
    // one is treated like invalid data.
    if (accountID.isEmpty() || envelope.accountId != accountID || !(envelope.updatedAt > m_clock.now() - freshness)) {
        reset();
        return;
    }
    // A change of account empties everything; the first envelope after a start keeps the folder,
    // whose queue and media belong to this account.
    if (!m_accountID.isEmpty() && m_accountID != accountID)
        reset();
    m_accountID = accountID;
    m_updatedAt = envelope.updatedAt;
    m_journeys = std::move(envelope.journeys);
    makeOwnerOnlyFolder(m_directory);
    // The raw bytes are saved rather than a re-encoding, so load can feed them back into apply
    // unchanged.
    writeOwnerOnlyFile(path(snapshotFile), storyData);
    for (const StoryWatchEntry &journey : m_journeys) {
        for (const QString &id : wantedMedia(journey)) {
            // Registers only files that already exist on disk and that a current journey can show;
            // existing entries in m_files stay.
            if (isMediaID(id) && QFileInfo::exists(path(id)))
                m_files[id] = path(id);
        }
    }
    Q_EMIT changed();
}

// ---- action queue -------------------------------------------------------------------------------

void WatchAdventureStore::writePending()
{
    try {
        // Write failures are swallowed; the in-memory queue still holds the actions and is written
        // again on the next change.
        writeOwnerOnlyFile(path(pendingFile), json::encode(m_pending, json::KeyStyle::asDeclared));
    } catch (...) {
    }
}

void WatchAdventureStore::send(const StoryWatchAction &action)
{
    // Silently refused without an account or once maxPending actions are waiting.
    if (m_accountID.isEmpty() || m_pending.size() >= maxPending)
        return;
    QByteArray encoded;
    try {
        encoded = encodeWatchJson(action);
    } catch (...) {
        return;
    }
    WatchSession *session = m_platform.session;
    // Without an activated session the action is not queued at all; only the message changes.
    if (!session || session->activationState() != WatchActivationState::activated) {
        setMessage(preparingConnection);
        return;
    }
    // Queued and saved before sending, so a failed or missing reply leaves the action for
    // resendPending. A repeated request id overwrites its entry.
    m_pending[action.requestId] = action;
    makeOwnerOnlyFolder(m_directory);
    writePending();
    setMessage(waitingForPhone);
    const WatchDictionary dictionary{{QStringLiteral("story_action"), encoded}};
    // When the phone is unreachable, the action goes out as a background transfer instead of a
    // message that expects a reply.
    if (!session->isReachable()) {
        // The action stays pending here; the user learns that it could not be queued.
        if (const std::optional<QString> error = session->transferUserInfo(dictionary))
            setMessage(*error);
        return;
    }
    // Both callbacks are posted to this object's event loop instead of running inline, and the
    // QPointer drops them once the store is gone.
    QPointer<WatchAdventureStore> self(this);
    session->sendMessage(
        dictionary,
        [self](const WatchDictionary &reply) {
            if (self)
                QMetaObject::invokeMethod(self.data(), [self, reply] { self->handleReply(reply); }, Qt::QueuedConnection);
        },
        [self](const QString &) {
            if (self)
                QMetaObject::invokeMethod(self.data(), [self] { self->sendFailed(); }, Qt::QueuedConnection);
        });
}

void WatchAdventureStore::choose(const StoryWatchEntry &journey, const StoryEdge &edge)
{
    // The same id goes into the choice request and the action, so the reply's request_id clears
    // the matching pending entry.
    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    StoryWatchAction action;
    action.accountId = m_accountID;
    action.journeyId = journey.id;
    action.kind = QStringLiteral("choice");
    // Without an encounter the node id is empty; the journey's revision travels with the choice.
    action.choice = StoryChoiceRequest{journey.encounter ? journey.encounter->id : QString(), edge.id, requestID,
                                       journey.revision};
    action.requestId = requestID;
    send(action);
}

void WatchAdventureStore::handleReply(const WatchDictionary &reply)
{
    if (reply.isEmpty())
        return;
    const QVariant requestID = reply.value(QStringLiteral("request_id"));
    // A reply without a string request_id, or one for an id not pending under the current account,
    // is ignored.
    if (requestID.typeId() != QMetaType::QString)
        return;
    const auto found = m_pending.find(requestID.toString());
    if (found == m_pending.end() || found->second.accountId != m_accountID)
        return;
    m_pending.erase(found);
    writePending();
    const QVariant ok = reply.value(QStringLiteral("ok"));
    // Only a boolean true counts as confirmed; a missing or non-boolean ok reads as not confirmed,
    // and the entry is removed either way.
    setMessage(ok.typeId() == QMetaType::Bool && ok.toBool() ? confirmed : notConfirmed);
}

void WatchAdventureStore::sendFailed()
{
    // The action stays pending, so resendPending can try it again.
    setMessage(sendFailedText);
}

void WatchAdventureStore::resendPending()
{
    std::vector<StoryWatchAction> queued;
    for (const auto &entry : m_pending)
        queued.push_back(entry.second);
    // Cleared first so that send does not refuse the actions because maxPending entries are still
    // waiting; each action is then queued again under its own request id.
    m_pending.clear();
    Q_EMIT changed();
    for (const StoryWatchAction &action : queued)
        send(action);
}

// ---- media intake -------------------------------------------------------------------------------

void WatchAdventureStore::storeMedia(const QString &file, const WatchDictionary &metadata)
{
    // The incoming file is removed on every exit path. After a successful rename nothing is left
    // at that path, so the removal has nothing to do.
    struct DropOnExit
    {
        QString file;
        ~DropOnExit() { QFile::remove(file); }
    } drop{file};
    const auto fail = [this] { setMessage(mediaFailed); };

    const QVariant account = metadata.value(QStringLiteral("account_id"));
    // Media for another account, or arriving while no account is loaded or the data is stale, is
    // dropped without a message.
    if (account.typeId() != QMetaType::QString || m_accountID.isEmpty() || account.toString() != m_accountID)
        return;
    if (!isFresh())
        return;
    const QVariant idValue = metadata.value(QStringLiteral("story_media_id"));
    if (idValue.typeId() != QMetaType::QString || !isMediaID(idValue.toString()))
        return;
    const QString id = idValue.toString();
    const bool wanted = std::any_of(m_journeys.begin(), m_journeys.end(), [&id](const StoryWatchEntry &journey) {
        const auto ids = wantedMedia(journey);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    });
    // Only ids that a current journey can show are stored; anything else is discarded.
    if (!wanted)
        return;
    const QFileInfo incoming(file);
    if (!incoming.exists()) {
        fail();
        return;
    }
    const qint64 size = incoming.size();
    // Empty or over-limit files are dropped silently.
    if (size <= 0 || size > maxMediaBytes)
        return;
    if (!makeOwnerOnlyFolder(m_directory)) {
        fail();
        return;
    }
    QDir folder(m_directory);
    if (!folder.exists()) {
        fail();
        return;
    }
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The total counts every file in the folder, including the snapshot and the queue, but only
    // files with media-id names can be evicted.
    qint64 total = 0;
    for (const QFileInfo &entry : entries)
        total += entry.size();
    QStringList names;
    for (const QFileInfo &entry : entries)
        names << entry.fileName();
    // Plain character order of the names.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    // The file being played is never evicted, so playback keeps its source.
    const auto playingFile = m_files.find(m_playingID);
    for (const QString &name : std::as_const(names)) {
        // Deletes files in name order until the new file fits. For example, with a 10 MB budget, 9
        // MB stored and a 2 MB arrival, files are removed until at least 1 MB is freed. If only
        // protected files remain, the loop ends and the new file is stored anyway.
        if (total + size <= folderBudgetBytes)
            break;
        const QString entryPath = path(name);
        if (playingFile != m_files.end() && playingFile->second == entryPath)
            continue;
        if (!isMediaID(name))
            continue;
        const qint64 entrySize = QFileInfo(entryPath).size();
        if (!QFile::remove(entryPath)) {
            fail();
            return;
        }
        // The registration goes with the file, so no card keeps a path to a deleted file.
        m_files.erase(name);
        total -= entrySize;
    }
    const QString destination = path(id);
    // Any older copy under this id is removed first, because QFile::rename does not overwrite an
    // existing file.
    QFile::remove(destination);
    if (!QFile::rename(file, destination)) {
        fail();
        return;
    }
    // Limits the stored medium to owner read and write, like the other owner-only files in the
    // folder.
    if (!QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner)) {
        fail();
        return;
    }
    m_files[id] = destination;
    setMessage(mediaAvailable);
}

// ---- narration ----------------------------------------------------------------------------------

void WatchAdventureStore::playNarration(const QString &id, const QString &title)
{
    const auto file = m_files.find(id);
    // A narration needs fresh data and a registered file; otherwise the user is asked to load it
    // first.
    if (!isFresh() || file == m_files.end()) {
        setMessage(loadNarrationFirst);
        return;
    }
    // Tapping the current narration resumes it instead of restarting it.
    if (m_playingID == id) {
        remotePlay();
        return;
    }
    // Any other narration is stopped and its player dropped before the new id is recorded. changed
    // is emitted so observers see the switch while activation is still pending.
    stopPlayback();
    m_playingID = id;
    Q_EMIT changed();
    if (!m_platform.audio || !m_platform.audio->configureForSpokenAudio()) {
        setMessage(audioNotStarted);
        return;
    }
    QPointer<WatchAdventureStore> self(this);
    const QString url = file->second;
    // Activation reports back asynchronously, and startPlayer then checks that this id is still
    // the one requested.
    m_platform.audio->activate(this, [self, id, url, title](bool ok, QString error) {
        if (self)
            self->startPlayer(id, url, title, ok, error);
    });
}

void WatchAdventureStore::startPlayer(const QString &id, const QString &file, const QString &title, bool ok,
                                      const QString &error)
{
    // A later playNarration or a reset changes m_playingID, so a late activation for an older id
    // ends with the unavailable message.
    if (m_playingID != id || !ok || !error.isEmpty() || !m_platform.players) {
        setMessage(audioUnavailable);
        return;
    }
    m_player = m_platform.players(file);
    if (m_platform.nowPlaying)
        m_platform.nowPlaying->setInfo({{QString::fromLatin1(NowPlayingCenter::titleKey), title},
                                        {QString::fromLatin1(NowPlayingCenter::artistKey), QStringLiteral("Brevaro")}});
    QPointer<WatchAdventureStore> self(this);
    // Ticks and the end notice are posted to the event loop. The end sets playing to false but
    // keeps the id and the player, so remotePlay can resume the same narration.
    connect(m_player.get(), &NarrationPlayer::ticked, this, [self](double seconds) {
        QMetaObject::invokeMethod(self.data(), [self, seconds] { self->tick(seconds); }, Qt::QueuedConnection);
    });
    connect(m_player.get(), &NarrationPlayer::ended, this, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                self->m_playing = false;
                self->updateNowPlaying();
                Q_EMIT self->changed();
            },
            Qt::QueuedConnection);
    });
    m_player->play();
    m_playing = true;
    Q_EMIT changed();
}

void WatchAdventureStore::remotePlay()
{
    if (!m_player || !isFresh() || !m_platform.audio)
        return;
    const QString id = m_playingID;
    QPointer<WatchAdventureStore> self(this);
    m_platform.audio->activate(this, [self, id](bool ok, QString error) {
        if (!self || self->m_playingID != id || !ok || !error.isEmpty() || !self->m_player)
            return;
        // Within half a second of the end counts as finished; for example, position 179.6 of 180
        // seeks back to 0 before playing.
        if (self->m_duration > 0 && self->m_position >= self->m_duration - 0.5)
            self->seek(0);
        self->m_player->play();
        self->m_playing = true;
        self->updateNowPlaying();
        Q_EMIT self->changed();
    });
}

void WatchAdventureStore::pausePlayback()
{
    if (m_player)
        m_player->pause();
    m_playing = false;
    updateNowPlaying();
    Q_EMIT changed();
}

void WatchAdventureStore::seek(double seconds)
{
    // The player receives the value clamped between 0 and the duration, so 200 with a 180-second
    // narration seeks to 180. Before the first tick the duration is 0, so any seek goes to 0.
    if (m_player)
        m_player->seek(std::max(0.0, std::min(seconds, m_duration)));
    m_position = seconds;
    updateNowPlaying();
    Q_EMIT changed();
}

void WatchAdventureStore::tick(double time)
{
    // A tick after the data has gone stale clears the whole store, which also stops playback.
    if (!isFresh()) {
        reset();
        return;
    }
    // Non-finite or negative times read as 0, and a non-finite duration also becomes 0, which
    // hides the slider.
    m_position = std::isfinite(time) && time >= 0 ? time : 0;
    const double length = m_player ? m_player->itemDuration() : 0;
    m_duration = std::isfinite(length) ? length : 0;
    updateNowPlaying();
    Q_EMIT changed();
}

void WatchAdventureStore::updateNowPlaying()
{
    if (!m_platform.nowPlaying)
        return;
    // Merges into the existing info, so the title and artist set in startPlayer are kept.
    QVariantMap info = m_platform.nowPlaying->info();
    info.insert(QString::fromLatin1(NowPlayingCenter::elapsedKey), m_position);
    info.insert(QString::fromLatin1(NowPlayingCenter::durationKey), m_duration);
    // The rate is 1 while playing and 0 when paused.
    info.insert(QString::fromLatin1(NowPlayingCenter::rateKey), m_playing ? 1.0 : 0.0);
    m_platform.nowPlaying->setInfo(info);
}

void WatchAdventureStore::stopPlayback()
{
    if (m_player) {
        m_player->pause();
        // Disconnects the player's tick and end handlers before it is dropped, so it sends no
        // further notices to this store.
        m_player->disconnect(this);
    }
    m_player.reset();
    m_playing = false;
    m_playingID.clear();
    m_position = 0;
    m_duration = 0;
    if (m_platform.nowPlaying)
        m_platform.nowPlaying->setInfo({});
}

void WatchAdventureStore::handleInterruption(unsigned type)
{
    // Only interruption type 1 leads to a pause, which is posted to the event loop rather than run
    // inside the notification.
    if (type != 1)
        return;
    QPointer<WatchAdventureStore> self(this);
    QMetaObject::invokeMethod(this, [self] { self->pausePlayback(); }, Qt::QueuedConnection);
}

void WatchAdventureStore::handleRouteChange(unsigned reason)
{
    // Only route-change reason 2 leads to a pause, which is posted to the event loop rather than
    // run inside the notification.
    if (reason != 2)
        return;
    QPointer<WatchAdventureStore> self(this);
    QMetaObject::invokeMethod(this, [self] { self->pausePlayback(); }, Qt::QueuedConnection);
}

} // namespace brevaro
