/*
 * Downloads story media and certificates into a per-user cache folder and hands out their local
 * paths. file() answers from the cache while the file still exists; otherwise it joins or starts
 * one shared Download per key, which drive completes for every waiter. loadFile holds a download
 * slot from Slots while it reads the media info (not for certificates) and downloads to a
 * temporary file. It then lets store() move that file into place, removing listed files while the
 * total exceeds the budget. reset() makes a new generation and stops the shared token, so work
 * begun before it throws CancelledError.
 */
#include "stories/StoryMediaCache.h"

#include "async/Errors.h"
#include "async/OneShotEvent.h"

#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <deque>
#include <stdexcept>

#include <unistd.h>

namespace brevaro {

namespace {

// The folder also gets owner execute in ensureDirectory, so it can be entered.
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A missing file counts as 0, so a file deleted from disk adds nothing to the eviction total.
qint64 sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

class CacheFolderError : public std::runtime_error
{
public:
    CacheFolderError() : std::runtime_error("Der Zwischenspeicher für Story-Medien ist nicht nutzbar.") {}
};

} // namespace

const char *StoryFileRefused::what() const noexcept
{
    return "Benutzerauthentifizierung erforderlich.";
}

// One download that every caller of the same file awaits; set when it has ended either way.
struct StoryMediaCache::Download
{
    // drive sets it once, after path or error is written.
    OneShotEvent finished;
    QString path;
    std::exception_ptr error;
};

// The download slots: a download that finds none free waits in line for the next one released.
struct StoryMediaCache::Slots
{
    struct Waiter
    {
        OneShotEvent ready;
        bool granted = false;
    };
    // free counts unused slots; waiting holds queued downloads in arrival order.
    int free = maxDownloads;
    std::deque<std::shared_ptr<Waiter>> waiting;

    QCoro::Task<void> acquire(std::stop_token stop)
    {
        throwIfStopped(stop);
        if (free > 0) {
            --free;
            co_return;
        }
        // Shared so that both the queue and the stop callback keep the waiter alive.
        auto waiter = std::make_shared<Waiter>();
        waiting.push_back(waiter);
        {
            // A stop wakes the waiter without granting. The callback ends with this scope, before
            // the checks below.
            std::stop_callback wake(stop, [waiter] { waiter->ready.set(); });
            co_await waiter->ready;
        }
        // Woken only by the stop: leaving the queue keeps release from granting a slot to a waiter
        // that is gone.
        if (!waiter->granted) {
            std::erase(waiting, waiter);
            throw CancelledError();
        }
        // Granted and stopped at once: the slot was handed over, so it is passed on before
        // throwing instead of being lost.
        if (stop.stop_requested()) {
            release();
            throw CancelledError();
        }
    }

    void release()
    {
        // A slot goes straight to the head of the queue and free stays unchanged, so a new acquire
        // cannot overtake a waiter.
        if (waiting.empty()) {
            ++free;
            return;
        }
        const std::shared_ptr<Waiter> next = waiting.front();
        waiting.pop_front();
        next->granted = true;
        next->ready.set();
    }
};

namespace {

// Holds a slot for as long as it lives.
class SlotLease
{
public:
    explicit SlotLease(std::shared_ptr<StoryMediaCache::Slots> pool) : m_slots(std::move(pool)) {}
    // Each exit of loadFile after acquire, thrown ones included, returns the slot. The shared_ptr
    // keeps Slots alive even after the cache is gone.
    ~SlotLease() { m_slots->release(); }
    SlotLease(const SlotLease &) = delete;
    SlotLease &operator=(const SlotLease &) = delete;

private:
    std::shared_ptr<StoryMediaCache::Slots> m_slots;
};

} // namespace

StoryMediaCache::StoryMediaCache(QObject *parent)
    : QObject(parent)
    // The user's own cache rather than the shared temporary folder: a fixed name there is open
    // to every user, and two runs (screenshots in parallel) emptied each other's files.
    , m_directory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/brevaro-story"))
    , m_slots(std::make_shared<Slots>())
{
}

StoryMediaCache::~StoryMediaCache()
{
    // Running downloads see the stop through their token.
    m_stop.request_stop();
}

bool StoryMediaCache::isValidID(const QString &id)
{
    // Anchored: a bare "$" would also accept a final newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_-]{1,100}")));
    // For example, "abc-_1" matches, while an empty id, "a/b" or 101 characters do not.
    return pattern.match(id).hasMatch();
}

QString StoryMediaCache::extensionFor(const QString &mime)
{
    static const std::map<QString, QString> extensions{
        {QStringLiteral("audio/mpeg"), QStringLiteral(".mp3")}, {QStringLiteral("audio/mp4"), QStringLiteral(".m4a")},
        {QStringLiteral("video/mp4"), QStringLiteral(".mp4")},  {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
    };
    const auto found = extensions.find(mime);
    // An unknown or empty type, such as "image/gif", gives ".media".
    return found == extensions.end() ? QStringLiteral(".media") : found->second;
}

std::optional<StoryMediaCache::Entry> StoryMediaCache::cached(const QString &id, bool certificate) const
{
    const auto found = m_files.find({id, certificate});
    if (found == m_files.end())
        return std::nullopt;
    return found->second;
}

bool StoryMediaCache::isDownloading(const QString &id, bool certificate) const
{
    return m_downloads.contains({id, certificate});
}

QCoro::Task<QString> StoryMediaCache::file(QString id, bool certificate, std::optional<APIClient> client)
{
    if (!isValidID(id) || !client)
        throw StoryFileRefused();
    const Key key{id, certificate};
    // A cached path is used only while its file exists; a file removed from disk is fetched again.
    if (const auto found = m_files.find(key); found != m_files.end() && QFileInfo::exists(found->second.path))
        co_return found->second.path;

    std::shared_ptr<Download> download;
    // Callers of the same key share one Download, so two views of one picture cause a single
    // request.
    if (const auto running = m_downloads.find(key); running != m_downloads.end()) {
        download = running->second;
    } else {
        download = std::make_shared<Download>();
        m_downloads.emplace(key, download);
        APIClient copy = *client;
        // The cache's token replaces the caller's, so only reset or destruction ends a shared
        // download.
        copy.stopToken = m_stop.get_token();
        drive(QPointer(this), download, key, std::move(copy), m_generation);
    }
    co_await download->finished;
    // Every waiter rethrows the same stored exception.
    if (download->error)
        std::rethrow_exception(download->error);
    co_return QString(download->path);
}

QCoro::Task<void> StoryMediaCache::drive(QPointer<StoryMediaCache> self, std::shared_ptr<Download> download, Key key,
                                         APIClient client, QUuid generation)
{
    try {
        download->path = co_await loadFile(self, key, std::move(client), generation);
    } catch (...) {
        download->error = std::current_exception();
    }
    if (self && self->m_generation == generation) {
        const auto entry = self->m_downloads.find(key);
        // Erases only if the map still holds this very download. After a reset the map was cleared
        // and may hold a newer one for the key.
        if (entry != self->m_downloads.end() && entry->second == download)
            self->m_downloads.erase(entry);
    }
    // Set last, after the entry is gone, so a waiter that retries after a failure starts a fresh
    // download.
    download->finished.set();
}

QCoro::Task<QString> StoryMediaCache::loadFile(QPointer<StoryMediaCache> self, Key key, APIClient client,
                                               QUuid generation)
{
    const std::shared_ptr<Slots> pool = self->m_slots;
    const std::stop_token stop = client.stopToken;
    co_await pool->acquire(stop);
    const SlotLease lease(pool);
    // Checked after each await: a reset, destruction or stop voids the result.
    const auto current = [&] { return self && self->m_generation == generation && !stop.stop_requested(); };

    const QString &id = key.first;
    const bool certificate = key.second;
    if (!certificate) {
        // Fetched first because store() takes the extension from its mime; certificates skip it
        // and get ".pdf".
        StoryMediaInfo info = co_await client.fetchStoryMediaInfo(id);
        if (!current())
            throw CancelledError();
        self->m_mediaInfo.insert_or_assign(id, std::move(info));
        Q_EMIT self->mediaInfoChanged();
    } else if (!current()) {
        throw CancelledError();
    }

    const QString temporary = co_await client.downloadStoryFile(id, certificate);
    if (!current()) {
        // A voided download leaves no temporary file behind.
        QFile::remove(temporary);
        throw CancelledError();
    }
    co_return self->store(key, temporary);
}

void StoryMediaCache::ensureDirectory() const
{
    if (!QDir().mkpath(m_directory))
        throw CacheFolderError();
    // The temporary folder is shared: use only a real folder of our own, closed to others.
    const QFileInfo info(m_directory);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        throw CacheFolderError();
    QFile::setPermissions(m_directory, ownerOnly | QFileDevice::ExeOwner);
}

QString StoryMediaCache::store(const Key &key, const QString &temporary)
{
    const auto &[id, certificate] = key;
    try {
        ensureDirectory();
    } catch (...) {
        // The temporary file is removed before the folder error goes on.
        QFile::remove(temporary);
        throw;
    }
    QString extension = QStringLiteral(".pdf");
    if (!certificate) {
        const auto info = m_mediaInfo.find(id);
        extension = extensionFor(info == m_mediaInfo.end() ? QString() : info->second.mime);
    }
    const QString destination = m_directory + u'/' + id + extension;

    // For example, with a budget of 100, 90 stored and 20 incoming, entries are removed from the
    // start of m_files until the stored total is 80 or less.
    qint64 total = 0;
    for (const auto &[listed, entry] : m_files)
        total += sizeOf(entry.path);
    const qint64 incoming = sizeOf(temporary);
    bool evicted = false;
    for (auto entry = m_files.begin(); entry != m_files.end() && total + incoming > m_budget;) {
        const qint64 size = sizeOf(entry->second.path);
        QFile::remove(entry->second.path);
        total -= size;
        entry = m_files.erase(entry);
        evicted = true;
    }
    if (evicted)
        Q_EMIT filesChanged();

    // QFile::rename does not replace an existing file, so an older copy at the destination goes
    // first.
    QFile::remove(destination);
    if (!QFile::rename(temporary, destination)) {
        QFile::remove(temporary);
        throw CacheFolderError();
    }
    if (!QFile::setPermissions(destination, ownerOnly))
        throw CacheFolderError();

    static const QMimeDatabase types;
    // The type is read from the file's bytes, not from the server's mime.
    const QString contentType = types.mimeTypeForFile(destination, QMimeDatabase::MatchContent).name();
    m_files.insert_or_assign(key, Entry{destination, contentType});
    Q_EMIT filesChanged();
    return destination;
}

void StoryMediaCache::reset()
{
    m_generation = QUuid::createUuid();
    // The old source is stopped, then replaced, so downloads started afterwards get an unstopped
    // token.
    m_stop.request_stop();
    m_stop = std::stop_source();
    // drives still running see a different generation and leave the map alone, but still wake
    // their waiters.
    m_downloads.clear();
    const bool hadFiles = !m_files.empty();
    const bool hadInfo = !m_mediaInfo.empty();
    m_files.clear();
    m_mediaInfo.clear();
    // The whole folder goes; ensureDirectory creates it again on the next store.
    QDir(m_directory).removeRecursively();
    if (hadFiles)
        Q_EMIT filesChanged();
    if (hadInfo)
        Q_EMIT mediaInfoChanged();
}

} // namespace brevaro
