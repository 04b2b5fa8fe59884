#pragma once

#include "api/APIClient.h"
#include "model/StoryRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QUuid>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace brevaro {

// Refused before any request: an id that cannot be a file name, or no signed-in client.
class StoryFileRefused : public std::exception
{
public:
    const char *what() const noexcept override;
};

// The story's bounded file cache: media by media id and certificates by earned-reward id, in the
// folder "brevaro-story" of the user's cache folder. Callers asking for the same file at the same time
// share one download; at most `maxDownloads` downloads run at once. Files arrive as owner-only
// temporary files and are renamed into place, so a file in the folder is always whole.
// Main thread only.
class StoryMediaCache : public QObject
{
    Q_OBJECT

public:
    // A file's place in the index: the id and whether it is a certificate. Media and certificates
    // may share an id.
    using Key = std::pair<QString, bool>;
    struct Entry
    {
        QString path;
        // Sniffed from the content when the file arrived.
        QString contentType;
    };

    // The download slots, shared with the downloads that hold one.
    struct Slots;

    static constexpr qint64 defaultBudget = 524'288'000;
    static constexpr int maxDownloads = 4;

    explicit StoryMediaCache(QObject *parent = nullptr);
    ~StoryMediaCache() override;

    static bool isValidID(const QString &id);
    // ".mp3" for "audio/mpeg" and so on; ".media" for anything unknown.
    static QString extensionFor(const QString &mime);

    // The local file of a medium or certificate: from the cache after one existence check, or
    // downloaded (joining a running download of the same file). Throws StoryFileRefused without
    // any request for an invalid id or no client; passes the request's failures on; a reset during
    // the download ends it with CancelledError.
    QCoro::Task<QString> file(QString id, bool certificate, std::optional<APIClient> client);

    // Cancels the downloads, forgets the index and the media descriptions, deletes the folder.
    void reset();

    const std::map<Key, Entry> &files() const { return m_files; }
    std::optional<Entry> cached(const QString &id, bool certificate) const;
    const std::map<QString, StoryMediaInfo> &mediaInfo() const { return m_mediaInfo; }
    QString directory() const { return m_directory; }
    bool isDownloading(const QString &id, bool certificate) const;

    // Tests: a smaller budget and another folder.
    void setBudget(qint64 bytes) { m_budget = bytes; }
    void setDirectory(QString path)
    {
        m_directory = std::move(path);
        m_earlierRunCleared = false;
    }

Q_SIGNALS:
    void filesChanged();
    void mediaInfoChanged();

private:
    struct Download;
    static QCoro::Task<void> drive(QPointer<StoryMediaCache> self, std::shared_ptr<Download> download, Key key,
                                   APIClient client, QUuid generation);
    static QCoro::Task<QString> loadFile(QPointer<StoryMediaCache> self, Key key, APIClient client,
                                         QUuid generation);
    // Runs without suspension: the eviction, the move and the index entry.
    QString store(const Key &key, const QString &temporary);
    void ensureDirectory();

    QString m_directory;
    qint64 m_budget = defaultBudget;
    bool m_earlierRunCleared = false;
    QUuid m_generation = QUuid::createUuid();
    std::stop_source m_stop;
    std::map<Key, Entry> m_files;
    std::map<QString, StoryMediaInfo> m_mediaInfo;
    std::map<Key, std::shared_ptr<Download>> m_downloads;
    std::shared_ptr<Slots> m_slots;
};

} // namespace brevaro
