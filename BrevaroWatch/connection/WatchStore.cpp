/*
 * Keeps the watch's copy of the phone's status snapshot and passes story data to its
 * WatchAdventureStore. The constructor restores a usable snapshot from the settings cache.
 * activate() then loads the stories and, where the session is supported, becomes its delegate and
 * starts it. Session callbacks queue their work onto the store's thread, where apply() checks each
 * snapshot, resets the stories when the account changes and rewrites the cache. Refresh requests
 * go out as a message when the phone is reachable, otherwise as queued user info.
 */
#include "connection/WatchStore.h"

#include "ui/AppLocale.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>

namespace brevaro {

namespace {

const QString searching = QStringLiteral("iPhone wird gesucht");
const QString restored = QStringLiteral("Zuletzt vom iPhone aktualisiert");
const QString unsupported = QStringLiteral("WatchConnectivity nicht verfügbar");
const QString connectedText = QStringLiteral("Mit iPhone verbunden");
const QString notConnected = QStringLiteral("iPhone nicht verbunden");
const QString noAccountData = QStringLiteral("Keine Kontodaten auf der Watch");
const QString refreshQueued = QStringLiteral("Aktualisierung ans iPhone vorgemerkt");
const QString unreachable = QStringLiteral("iPhone momentan nicht erreichbar");

const WatchDictionary refreshRequest{{QStringLiteral("action"), QStringLiteral("refresh")}};

} // namespace

WatchStore::WatchStore(WatchSession *session, QSettings &settings, WatchAdventureStore::Platform storyPlatform,
                       QString storyDirectory, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_settings(settings)
    , m_clock(std::move(clock))
    , m_adventures(std::move(storyPlatform), std::move(storyDirectory), m_clock, this)
    , m_connectionText(searching)
{
    connect(&m_adventures, &WatchAdventureStore::changed, this, &WatchStore::changed);
    // A cached snapshot is kept only if it decodes and is usable; the early return skips the
    // removal below, which every other case reaches, an empty value included.
    const QByteArray cached = m_settings.value(QString::fromLatin1(cacheKey)).toByteArray();
    if (!cached.isEmpty()) {
        try {
            BrevaroWatchSnapshot snapshot = decodeWatchSnapshot(cached);
            if (isUsable(snapshot)) {
                m_snapshot = std::move(snapshot);
                m_connectionText = restored;
                return;
            }
        } catch (...) {
        }
    }
    m_settings.remove(QString::fromLatin1(cacheKey));
}

WatchStore::~WatchStore()
{
    // Clearing the delegate keeps the session from calling into a destroyed store.
    if (m_session)
        m_session->setDelegate(nullptr);
}

bool WatchStore::isUsable(const BrevaroWatchSnapshot &snapshot) const
{
    // Both the account and the age count: the empty snapshot, dated in year 1, fails on each.
    return !snapshot.accountID.isEmpty() && snapshot.updatedAt >= m_clock.now() - usableFor;
}

void WatchStore::setConnectionText(const QString &text)
{
    m_connectionText = text;
    Q_EMIT changed();
}

void WatchStore::onMainThread(std::function<void(WatchStore &)> work)
{
    // The QPointer drops the work when the store is destroyed before the queued call runs.
    QPointer<WatchStore> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)] {
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

void WatchStore::activate()
{
    // Loads the stories for the restored account, or for an empty one when nothing was restored.
    m_adventures.load(m_snapshot.accountID);
    if (m_session && m_session->isSupported()) {
        m_session->setDelegate(this);
        m_session->activate();
        return;
    }
    setConnectionText(unsupported);
}

void WatchStore::requestRefresh()
{
    if (!m_session || !m_session->isSupported())
        return;
    m_isRefreshing = true;
    Q_EMIT changed();
    // While the message is out, m_isRefreshing stays set until the reply or the error handler runs
    // on the store's thread.
    if (m_session->isReachable()) {
        QPointer<WatchStore> self(this);
        m_session->sendMessage(
            refreshRequest,
            [self](const WatchDictionary &reply) {
                if (!self)
                    return;
                self->onMainThread([reply](WatchStore &store) {
                    store.apply(reply);
                    store.m_isRefreshing = false;
                    Q_EMIT store.changed();
                });
            },
            [self](const QString &) {
                if (!self)
                    return;
                self->onMainThread([](WatchStore &store) {
                    store.m_connectionText = unreachable;
                    store.m_isRefreshing = false;
                    Q_EMIT store.changed();
                });
            });
        return;
    }
    // When the phone is unreachable, the request is queued as user info and no reply is awaited,
    // so refreshing ends at once with either the session's error text or the queued notice.
    const std::optional<QString> error = m_session->transferUserInfo(refreshRequest);
    m_connectionText = error ? *error : refreshQueued;
    m_isRefreshing = false;
    Q_EMIT changed();
}

void WatchStore::apply(const WatchDictionary &dictionary)
{
    const QVariant data = dictionary.value(QStringLiteral("snapshot"));
    // Dictionaries without snapshot bytes, such as the empty one passed when there is no session,
    // and snapshots that fail to decode change nothing.
    if (data.typeId() != QMetaType::QByteArray)
        return;
    BrevaroWatchSnapshot snapshot;
    try {
        snapshot = decodeWatchSnapshot(data.toByteArray());
    } catch (...) {
        return;
    }
    // A snapshot that decodes but is not usable, such as one without an account, clears the
    // stories, the snapshot and the cache.
    if (!isUsable(snapshot)) {
        m_adventures.reset();
        m_snapshot = BrevaroWatchSnapshot::empty();
        m_settings.remove(QString::fromLatin1(cacheKey));
        setConnectionText(noAccountData);
        return;
    }
    // Stories of another account are dropped before the new story bytes are applied under the new
    // account.
    if (snapshot.accountID != m_snapshot.accountID)
        m_adventures.reset();
    m_snapshot = snapshot;
    const QVariant story = dictionary.value(QStringLiteral("story_snapshot"));
    if (story.typeId() == QMetaType::QByteArray)
        m_adventures.apply(story.toByteArray(), snapshot.accountID);
    const QDateTime updated = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(snapshot.updatedAt.time_since_epoch()).count(),
        Qt::UTC);
    // The bytes are cached as received, not re-encoded, so the constructor decodes exactly what
    // the phone sent.
    m_settings.setValue(QString::fromLatin1(cacheKey), data.toByteArray());
    // The snapshot holds health values: the settings file is this user's only.
    m_settings.sync();
    QFile::setPermissions(m_settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    setConnectionText(QStringLiteral("Aktualisiert ") + formatTime(updated.toLocalTime().time(), TimeStyle::Shortened));
}

void WatchStore::activationDidComplete(WatchActivationState state, const QString &error)
{
    Q_UNUSED(error)
    onMainThread([state](WatchStore &store) { store.activationCompleted(state); });
}

void WatchStore::activationCompleted(WatchActivationState state)
{
    // The status text is set first; apply() below may replace it with the update time or the
    // no-account notice.
    setConnectionText(state == WatchActivationState::activated ? connectedText : notConnected);
    apply(m_session ? m_session->receivedApplicationContext() : WatchDictionary{});
    if (state == WatchActivationState::activated)
        requestRefresh();
}

void WatchStore::didReceiveApplicationContext(const WatchDictionary &context)
{
    onMainThread([context](WatchStore &store) { store.apply(context); });
}

void WatchStore::didReceiveMessage(const WatchDictionary &message, const WatchReply &reply)
{
    Q_UNUSED(reply)
    onMainThread([message](WatchStore &store) { store.apply(message); });
}

void WatchStore::receiveUserInfo(const WatchDictionary &userInfo, const WatchDelivery &taken)
{
    const QVariant reply = userInfo.value(QStringLiteral("story_reply"));
    // User info without a story reply is acknowledged at once and otherwise ignored, so the
    // connection does not hand it over again.
    if (reply.typeId() != QMetaType::QVariantMap) {
        taken();
        return;
    }
    // A story reply is acknowledged only after it is handled; if the store is gone before the
    // queued work runs, taken is not called.
    onMainThread([reply = reply.toMap(), taken](WatchStore &store) {
        store.m_adventures.handleReply(reply);
        taken();
    });
}

void WatchStore::receiveFile(const QString &file, const WatchDictionary &metadata, const WatchDelivery &taken)
{
    // The file is valid only during this call: copy it before handing over. The copy goes with
    // the hand-over when that never runs (the program ends first): the connection keeps the
    // file and hands it over again.
    struct TemporaryCopy
    {
        QString path;
        ~TemporaryCopy() { QFile::remove(path); }
    };
    // Shared so the queued call owns the copy: the file is deleted when the last owner goes,
    // either after storeMedia or when the call is dropped.
    auto copy = std::make_shared<TemporaryCopy>();
    copy->path = QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A file that cannot be copied is acknowledged and so dropped.
    if (!QFile::copy(file, copy->path)) {
        taken();
        return;
    }
    QFile::setPermissions(copy->path, QFile::ReadOwner | QFile::WriteOwner);
    QPointer<WatchStore> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, copy, metadata, taken] {
            if (!self)
                return;
            // The story store moves the file into its folder or deletes it.
            self->m_adventures.storeMedia(copy->path, metadata);
            taken();
        },
        Qt::QueuedConnection);
}

} // namespace brevaro
