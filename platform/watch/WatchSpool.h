#pragma once

#include "platform/watch/WatchCbor.h"
#include "platform/watch/WatchSession.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

// What one end of the watch connection keeps across restarts: the context and user info still to
// deliver, the files on their way, the latest context received and how far the other side's
// items have arrived (so a resent item is delivered once). An empty folder keeps it in memory.
// Not thread-safe: its session guards it.
//
// Items carry the sending spool's origin and a sequence number. The origin is drawn anew whenever
// nothing is waiting to be delivered, so numbers restart without being taken for old ones: an
// acknowledgement names the origin too.
//
// What arrived and was acknowledged, but not yet taken by the program, waits in the inbox
// ("inbox-N.cbor", a file's bytes beside it in "inbox-N.data") until the program has taken it.
class WatchSpool
{
public:
    struct Item
    {
        qint64 sequence = 0;
        WatchDictionary body;
    };

    explicit WatchSpool(QString folder);
    // In memory: removes the temporary folder where arriving and queued files were kept.
    ~WatchSpool();
    WatchSpool(const WatchSpool &) = delete;
    WatchSpool &operator=(const WatchSpool &) = delete;
    // Creates the owner-only folder and reads what it holds. False when the folder cannot be made.
    // An entry that cannot be read is renamed, logged and left out (see unreadableEntries()).
    bool open();
    // The entries that the last open() set aside as unreadable.
    const QStringList &unreadableEntries() const { return m_setAside; }
    const QString &folder() const { return m_folder; }
    const QString &origin() const { return m_origin; }

    // ---- sending --------------------------------------------------------------------------------
    const WatchDictionary &sentContext() const { return m_sentContext; }
    const std::optional<Item> &pendingContext() const { return m_pendingContext; }
    // Nothing (and nothing changed) when the spool cannot be written.
    std::optional<Item> setContext(const WatchDictionary &context);
    // `origin` empty: an acknowledgement of an earlier build, which names none.
    void contextDelivered(const QString &origin, qint64 sequence);
    // The receiver refused the context as older than its `newest`: the context again, renumbered.
    std::optional<Item> contextRefused(const QString &origin, qint64 sequence, qint64 newest);

    const std::map<qint64, WatchDictionary> &pendingUserInfo() const { return m_userInfo; }
    // Nothing (and nothing queued before lost) when the spool cannot be written.
    std::optional<Item> enqueueUserInfo(const WatchDictionary &userInfo);
    void userInfoDelivered(const QString &origin, qint64 sequence);

    // Every file on its way, those still being copied in included.
    const std::vector<WatchFileTransfer> &pendingFiles() const { return m_files; }
    // A transfer whose copy is still to be made into `file` (kept from a restart only once made).
    std::optional<WatchFileTransfer> beginFile(const WatchDictionary &metadata);
    // The copy is made: the transfer is kept and may go. False when it was cancelled meanwhile (the
    // copy is removed) or cannot be kept.
    bool fileCopied(const QString &id);
    bool isCopying(const QString &id) const { return m_copying.contains(id); }
    std::optional<WatchFileTransfer> removeFile(const QString &id);

    // ---- receiving ------------------------------------------------------------------------------
    const WatchDictionary &receivedContext() const { return m_receivedContext; }
    // Whether the item has not been delivered before.
    bool isNewContext(const QString &origin, qint64 sequence) const;
    bool isNewUserInfo(const QString &origin, qint64 sequence) const;
    // False when the item was delivered before; otherwise remembers it (and the context).
    bool acceptContext(const QString &origin, qint64 sequence, const WatchDictionary &context);
    bool acceptUserInfo(const QString &origin, qint64 sequence);
    bool fileSeen(const QString &id) const { return m_seenFiles.contains(id); }
    void markFileSeen(const QString &id);
    // A new place where an arriving file is collected (in memory mode: a temporary folder of the
    // session), named by the spool, never by the sender.
    QString newIncomingFile() const;
    // The newest context number taken from the origin (0: none, or another origin).
    qint64 newestContext(const QString &origin) const { return origin == m_seenOrigin ? m_seenContext : 0; }

    // ---- arrivals the program has not taken yet -----------------------------------------------------
    struct Arrival
    {
        // A user-info item's body; for a file, where its bytes lie and its metadata.
        WatchDictionary body;
        QString file;
        WatchDictionary metadata;
        bool isFile() const { return !file.isEmpty(); }
    };
    const std::map<qint64, Arrival> &arrivals() const { return m_arrivals; }
    // The number of the next arrival.
    qint64 reserveArrival() { return m_nextArrival++; }
    // False (nothing kept) when the spool cannot be written.
    bool keepUserInfo(qint64 number, const WatchDictionary &userInfo);
    // Moves the arrived file into the inbox.
    bool keepFile(qint64 number, const QString &file, const WatchDictionary &metadata);
    void arrivalTaken(qint64 number);

private:
    QString path(const QString &name) const;
    bool persistent() const { return !m_folder.isEmpty(); }
    bool write(const QString &name, const QVariant &value) const;
    bool writeContext(qint64 sequence, bool pending, const WatchDictionary &context) const;
    std::optional<watchcbor::Fields> read(const QString &name);
    void setAside(const QString &name);
    void writeSeen() const;
    void renewOriginIfIdle();
    bool ownOrigin(const QString &origin) const { return origin.isEmpty() || origin == m_origin; }
    void readArrivals();

    QString m_folder;
    QString m_scratch;
    QString m_origin;
    qint64 m_nextSequence = 1;
    WatchDictionary m_sentContext;
    std::optional<Item> m_pendingContext;
    std::map<qint64, WatchDictionary> m_userInfo;
    std::vector<WatchFileTransfer> m_files;
    QSet<QString> m_copying;
    WatchDictionary m_receivedContext;
    QString m_seenOrigin;
    qint64 m_seenContext = 0;
    qint64 m_seenUserInfo = 0;
    QStringList m_seenFiles;
    QStringList m_setAside;
    std::map<qint64, Arrival> m_arrivals;
    qint64 m_nextArrival = 1;
};

} // namespace brevaro
