/*
 * Keeps the last published snapshot and the encoded story envelope behind separate locks, and
 * sends them together as the session's application context whenever either changes and the session
 * is activated. Incoming messages and user info are first tried as story actions, which are
 * decoded and handed to the story handler with a reply callback. Only then are they checked for a
 * refresh request. Messages are answered with the current context. Handlers are copied under their
 * lock and called outside it. Story media goes out as file transfers, capped in number and never
 * repeated for a media id already pending.
 */
#include "watchlink/PhoneWatchSync.h"

#include <QDebug>

namespace brevaro {

namespace {

const QString snapshotKey = QStringLiteral("snapshot");
const QString storySnapshotKey = QStringLiteral("story_snapshot");
const QString storyActionKey = QStringLiteral("story_action");
const QString storyReplyKey = QStringLiteral("story_reply");
const QString actionKey = QStringLiteral("action");
const QString openPhoneApp = QStringLiteral("iPhone-App öffnen");

// Turns an encoding exception into nullopt, so callers send or answer without a snapshot instead
// of failing.
std::optional<QByteArray> encoded(const BrevaroWatchSnapshot &snapshot)
{
    try {
        return encodeWatchJson(snapshot);
    } catch (...) {
        return std::nullopt;
    }
}

bool asksForRefresh(const WatchDictionary &dictionary)
{
    const QVariant action = dictionary.value(actionKey);
    // Only a string value "refresh" counts; other types under the key are ignored.
    return action.typeId() == QMetaType::QString && action.toString() == u"refresh";
}

} // namespace

PhoneWatchSync::PhoneWatchSync(WatchSession *session)
    : m_session(session)
{
}

PhoneWatchSync::~PhoneWatchSync()
{
    // Detaches itself so the session no longer calls into a destroyed object.
    if (m_session)
        m_session->setDelegate(nullptr);
}

void PhoneWatchSync::setRefreshHandler(RefreshHandler handler)
{
    QMutexLocker lock(&m_handlersLock);
    m_refreshHandler = std::move(handler);
}

void PhoneWatchSync::setStoryActionHandler(StoryActionHandler handler)
{
    QMutexLocker lock(&m_handlersLock);
    m_storyActionHandler = std::move(handler);
}

void PhoneWatchSync::activate()
{
    // Without a supported session it never becomes the delegate, so no callbacks arrive.
    if (!m_session || !m_session->isSupported())
        return;
    m_session->setDelegate(this);
    m_session->activate();
}

bool PhoneWatchSync::canSend() const
{
    return m_session && m_session->isSupported() && m_session->activationState() == WatchActivationState::activated;
}

std::optional<BrevaroWatchSnapshot> PhoneWatchSync::publishedSnapshot() const
{
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot;
}

BrevaroWatchSnapshot PhoneWatchSync::snapshot() const
{
    return publishedSnapshot().value_or(BrevaroWatchSnapshot::empty());
}

std::optional<QByteArray> PhoneWatchSync::storyData() const
{
    QMutexLocker lock(&m_storyLock);
    return m_storyData;
}

WatchDictionary PhoneWatchSync::applicationContext(const QByteArray &snapshotData) const
{
    // Takes the story lock, so the story data read here is not half-replaced by pushStoryEnvelope.
    QMutexLocker lock(&m_storyLock);
    WatchDictionary context{{snapshotKey, snapshotData}};
    if (m_storyData)
        context.insert(storySnapshotKey, *m_storyData);
    return context;
}

void PhoneWatchSync::sendContext(const BrevaroWatchSnapshot &snapshot)
{
    if (!canSend())
        return;
    const auto data = encoded(snapshot);
    if (!data)
        return;
    // A refused update is dropped: the next push sends everything again.
    (void)m_session->updateApplicationContext(applicationContext(*data));
}

void PhoneWatchSync::push(const BrevaroWatchSnapshot &snapshot)
{
    {
        QMutexLocker lock(&m_snapshotLock);
        // Stored even when nothing can be sent yet; activationDidComplete sends it once the
        // session is active.
        m_snapshot = snapshot;
    }
    sendContext(snapshot);
}

void PhoneWatchSync::pushStoryEnvelope(const StoryWatchEnvelope &envelope)
{
    QByteArray data;
    try {
        data = encodeWatchJson(envelope);
    } catch (...) {
        return;
    }
    // An oversized envelope is dropped, and the story data stored earlier stays in place.
    if (data.size() > watchexchange::maxEnvelopeBytes)
        return;
    {
        QMutexLocker lock(&m_storyLock);
        m_storyData = std::move(data);
    }
    // Without a snapshot the envelope waits for the first one: a context goes out with both.
    if (const std::optional<BrevaroWatchSnapshot> published = publishedSnapshot())
        sendContext(*published);
}

void PhoneWatchSync::reset()
{
    {
        QMutexLocker lock(&m_storyLock);
        // Cleared first, so the empty snapshot pushed below goes out without the old story
        // envelope.
        m_storyData.reset();
    }
    if (m_session && m_session->isSupported()) {
        // Pending media transfers of the previous state are cancelled.
        for (const WatchFileTransfer &transfer : m_session->outstandingFileTransfers())
            m_session->cancelFileTransfer(transfer.id);
    }
    // This counts as published, so a context with the empty snapshot is sent and later replies
    // include it.
    push(BrevaroWatchSnapshot::empty());
}

void PhoneWatchSync::transferStoryMedia(const QString &id, const QString &accountID, const QString &file)
{
    if (!canSend())
        return;
    const std::vector<WatchFileTransfer> outstanding = m_session->outstandingFileTransfers();
    // Returns when more than maxOutstandingTransfers are already pending.
    if (outstanding.size() > std::size_t(maxOutstandingTransfers))
        return;
    // A transfer already pending for this media id is not queued again.
    for (const WatchFileTransfer &transfer : outstanding) {
        const QVariant mediaID = transfer.metadata.value(QStringLiteral("story_media_id"));
        if (mediaID.typeId() == QMetaType::QString && mediaID.toString() == id)
            return;
    }
    m_session->transferFile(file, {{QStringLiteral("story_media_id"), id}, {QStringLiteral("account_id"), accountID}});
}

void PhoneWatchSync::activationDidComplete(WatchActivationState state, const QString &error)
{
    Q_UNUSED(error)
    if (state != WatchActivationState::activated)
        return;
    // Only what the app has published: before it knows its user it sends nothing.
    if (const std::optional<BrevaroWatchSnapshot> published = publishedSnapshot())
        sendContext(*published);
}

void PhoneWatchSync::sessionDidDeactivate()
{
    // Activates the session again after a deactivation.
    if (m_session)
        m_session->activate();
}

void PhoneWatchSync::didReceiveMessage(const WatchDictionary &message, const WatchReply &reply)
{
    handleMessage(message, reply);
}

void PhoneWatchSync::receiveUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken)
{
    handleUserInfo(userInfo, taken);
}

bool PhoneWatchSync::handleStoryAction(const WatchDictionary &dictionary, const StoryReply &reply)
{
    if (dictionary.isEmpty())
        return false;
    const QVariant value = dictionary.value(storyActionKey);
    if (value.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray bytes = value.toByteArray();
    // The size is checked before decoding.
    if (bytes.size() >= watchexchange::maxActionBytes)
        return false;
    StoryWatchAction action;
    try {
        action = decodeStoryAction(bytes);
    } catch (...) {
        return false;
    }
    StoryActionHandler handler;
    {
        QMutexLocker lock(&m_handlersLock);
        handler = m_storyActionHandler;
    }
    // Without a handler the watch still gets an answer, an error text, and the dictionary still
    // counts as taken.
    if (handler)
        handler(action, reply);
    else
        reply({{QStringLiteral("error"), openPhoneApp}});
    return true;
}

void PhoneWatchSync::handleMessage(const WatchDictionary &message, const WatchReply &reply)
{
    // Wraps a possibly empty WatchReply, so story handlers can always call their reply.
    const StoryReply forward = [reply](const WatchDictionary &answer) {
        if (reply)
            reply(answer);
    };
    // A story action is never treated as a refresh request as well.
    if (handleStoryAction(message, forward))
        return;
    if (asksForRefresh(message)) {
        RefreshHandler handler;
        {
            QMutexLocker lock(&m_handlersLock);
            handler = m_refreshHandler;
        }
        if (handler)
            handler();
    }
    if (!reply)
        return;
    // Before the app has published a snapshot the answer carries none: the watch keeps its own.
    const std::optional<BrevaroWatchSnapshot> published = publishedSnapshot();
    std::optional<QByteArray> data;
    if (published)
        data = encoded(*published);
    // If there is no published snapshot, or encoding fails, the answer is an empty dictionary.
    reply(data ? applicationContext(*data) : WatchDictionary{});
}

void PhoneWatchSync::handleUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken)
{
    // taken is called only once the reply is queued, so an unqueued answer leaves the action to be
    // delivered again.
    const StoryReply answer = [this, taken](const WatchDictionary &reply) {
        // An answer that could not be queued leaves the action with the connection, which hands
        // it over again.
        if (sendStoryReply(reply))
            taken();
    };
    if (handleStoryAction(userInfo, answer))
        return;
    // A refresh request is in hand once the handler started it; should the program end before it
    // ran, its next start refreshes and publishes anyway.
    if (!userInfo.isEmpty() && asksForRefresh(userInfo)) {
        RefreshHandler handler;
        {
            QMutexLocker lock(&m_handlersLock);
            handler = m_refreshHandler;
        }
        if (handler)
            handler();
    }
    // Any user info that is not a story action is acknowledged, whether or not it asked for a
    // refresh.
    taken();
}

bool PhoneWatchSync::sendStoryReply(const WatchDictionary &reply)
{
    if (!m_session)
        return false;
    // transferUserInfo returns an error text on failure and nullopt once the reply is queued under
    // story_reply.
    if (const std::optional<QString> error = m_session->transferUserInfo({{storyReplyKey, reply}})) {
        qWarning().noquote() << QStringLiteral("Die Antwort an die Watch ließ sich nicht vormerken: %1").arg(*error);
        return false;
    }
    return true;
}

} // namespace brevaro
