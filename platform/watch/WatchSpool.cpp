/*
 * Keeps one end's connection state in a folder so it survives restarts: the sent context, numbered
 * outgoing user info, outgoing file copies, arrivals not yet taken by the program, and what was
 * already received, kept to drop duplicates. Outgoing items carry an origin id and a rising
 * sequence, and the receiver accepts only numbers above the last one seen for that origin. open()
 * has to run first: it removes leftovers of cut-short work, loads every entry and sets aside
 * unreadable ones. When persistent() is false, writes succeed without touching disk, and files
 * live in a temporary scratch folder removed by the destructor.
 */
#include "platform/watch/WatchSpool.h"

#include "platform/OwnerOnlyFiles.h"
#include "platform/watch/WatchCbor.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

namespace brevaro {

namespace {

// markFileSeen keeps at most this many received file ids and drops the oldest first.
constexpr qsizetype rememberedFiles = 256;
const QString contextFile = QStringLiteral("context.cbor");
const QString receivedFile = QStringLiteral("received.cbor");
const QString userInfoPrefix = QStringLiteral("userinfo-");
const QString filePrefix = QStringLiteral("file-");
const QString inboxPrefix = QStringLiteral("inbox-");
// Entries that could not be read keep this prefix (which no entry pattern matches) for a look.
const QString setAsidePrefix = QStringLiteral("unreadable-");

Q_LOGGING_CATEGORY(spoolLog, "brevaro.watch.spool")

QString newID()
{
    // Origins, file ids, the scratch folder and incoming file names all come from these brace-less
    // UUID strings.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Only a string equal to its own round trip through QUuid passes. A braced or upper-case form
// parses but differs from the output, so it is rejected and never becomes part of a path.
bool isOwnID(const QString &id)
{
    return !QUuid::fromString(id).isNull() && id == QUuid::fromString(id).toString(QUuid::WithoutBraces);
}

// Zero-padded numbers list in order.
QString numbered(const QString &prefix, qint64 number, const QString &suffix)
{
    // Example: prefix "inbox-", number 42 and suffix ".cbor" give "inbox-0000000000000042.cbor",
    // so sorting by name matches sorting by number.
    return prefix + QStringLiteral("%1").arg(number, 16, 10, QChar(u'0')) + suffix;
}

const QString cborSuffix = QStringLiteral(".cbor");
const QString dataSuffix = QStringLiteral(".data");

} // namespace

// The origin is fresh here; open() replaces it when outgoing items from an earlier run still wait.
WatchSpool::WatchSpool(QString folder)
    : m_folder(std::move(folder))
    , m_origin(newID())
{
}

WatchSpool::~WatchSpool()
{
    // A persistent folder stays; only the private scratch folder of a non-persistent spool is
    // deleted.
    if (!persistent() && !m_scratch.isEmpty())
        QDir(m_scratch).removeRecursively();
}

QString WatchSpool::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

bool WatchSpool::write(const QString &name, const QVariant &value) const
{
    return !persistent() || writeOwnerOnlyFile(path(name), QCborValue::fromVariant(value).toCbor());
}

// A missing or unopenable file gives nullopt and stays put. Only content that opens but is not a
// CBOR map is set aside, after closing the file so the rename acts on a closed file.
std::optional<watchcbor::Fields> WatchSpool::read(const QString &name)
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QCborMap> map = watchcbor::readMap(file.readAll());
    file.close();
    if (map)
        return watchcbor::Fields(std::move(*map));
    setAside(name);
    return std::nullopt;
}

void WatchSpool::setAside(const QString &name)
{
    // QFile::rename does not overwrite, so an older set-aside copy of the same name is removed
    // first.
    QFile::remove(path(setAsidePrefix + name));
    QFile::rename(path(name), path(setAsidePrefix + name));
    m_setAside << name;
    qCWarning(spoolLog).noquote() << QStringLiteral("Der Eintrag „%1“ im Zwischenspeicher der Watch-Verbindung ist "
                                                    "unlesbar und wurde als „%2“ beiseitegelegt.")
                                         .arg(name, setAsidePrefix + name);
}


// Returns false only when a folder cannot be made. Unreadable entries are set aside and loading
// goes on, so one broken entry does not block the rest.
bool WatchSpool::open()
{
    if (!persistent()) {
        m_scratch = QDir::temp().filePath(QStringLiteral("brevaro-watch-") + newID());
        return makeOwnerOnlyFolder(m_scratch);
    }
    if (!makeOwnerOnlyFolder(m_folder) || !makeOwnerOnlyFolder(path(QStringLiteral("incoming"))))
        return false;
    // Partial arrivals of an earlier run start again from the beginning.
    QDir incoming(path(QStringLiteral("incoming")));
    for (const QString &name : incoming.entryList(QDir::Files))
        incoming.remove(name);
    // So do writes that a crash cut short, and file copies whose entry was never written.
    QDir own(m_folder);
    for (const QString &name : own.entryList({QStringLiteral("*.cbor.*")}, QDir::Files))
        own.remove(name);
    // A data file without its entry is left over from a transfer or arrival that never finished.
    // Every entry is written after its data, so the reverse case is handled per entry further
    // down.
    for (const QString &prefix : {filePrefix, inboxPrefix}) {
        for (const QString &name : own.entryList({prefix + QStringLiteral("*") + dataSuffix}, QDir::Files)) {
            if (!own.exists(name.chopped(dataSuffix.size()) + cborSuffix))
                own.remove(name);
        }
    }

    QString contextOrigin;
    qint64 contextSequence = 0;
    if (std::optional<watchcbor::Fields> context = read(contextFile)) {
        const WatchDictionary body = context->dictionary(QLatin1StringView("body"));
        contextOrigin = context->text(QLatin1StringView("origin"));
        contextSequence = context->integer(QLatin1StringView("sequence"));
        const bool pending = context->boolean(QLatin1StringView("pending"));
        if (context->valid()) {
            m_sentContext = body;
            if (pending)
                m_pendingContext = Item{contextSequence, m_sentContext};
        } else {
            // The origin and sequence are cleared too, so the numbering below does not build on a
            // context that was thrown away.
            setAside(contextFile);
            contextOrigin.clear();
            contextSequence = 0;
        }
    }

    QString queuedOrigin;
    QDir folder(m_folder);
    // Names sort by the zero-padded sequence, so the map fills in order and queuedOrigin ends as
    // the origin of the highest-numbered entry.
    for (const QString &name : folder.entryList({userInfoPrefix + QStringLiteral("*.cbor")}, QDir::Files, QDir::Name)) {
        std::optional<watchcbor::Fields> item = read(name);
        if (!item)
            continue;
        const qint64 sequence = item->integer(QLatin1StringView("sequence"));
        const QString origin = item->text(QLatin1StringView("origin"));
        WatchDictionary body = item->dictionary(QLatin1StringView("body"));
        if (!item->valid() || sequence <= 0) {
            setAside(name);
            continue;
        }
        queuedOrigin = origin;
        m_userInfo.emplace(sequence, std::move(body));
    }
    for (const QString &name : folder.entryList({filePrefix + QStringLiteral("*.cbor")}, QDir::Files, QDir::Name)) {
        std::optional<watchcbor::Fields> item = read(name);
        if (!item)
            continue;
        WatchFileTransfer transfer{item->text(QLatin1StringView("id")), {},
                                   item->dictionary(QLatin1StringView("metadata"))};
        // Only an id of our own names a file of the spool.
        if (!item->valid() || !isOwnID(transfer.id)) {
            setAside(name);
            continue;
        }
        // The path comes from our own id, never from a stored path. An entry whose data file is
        // gone is removed instead of set aside.
        transfer.file = path(filePrefix + transfer.id + QStringLiteral(".data"));
        if (!QFile::exists(transfer.file)) {
            folder.remove(name);
            continue;
        }
        m_files.push_back(std::move(transfer));
    }
    // Items still waiting keep their origin and numbering; otherwise a new origin starts at 1. The
    // numbering goes on above every number this origin has used, a context delivered under a
    // higher number than what still waits included: the receiver takes no number twice.
    if (m_pendingContext || !m_userInfo.empty()) {
        m_origin = m_pendingContext ? contextOrigin : queuedOrigin;
        if (m_origin.isEmpty())
            m_origin = queuedOrigin.isEmpty() ? newID() : queuedOrigin;
        // Example: context 7 of origin A already delivered, user info 6 of A still queued. Origin
        // stays A, highest becomes max(7, 6) = 7, and numbering resumes at 8. Starting at 7 would
        // make the receiver drop the next item as already seen.
        qint64 highest = contextOrigin == m_origin ? contextSequence : 0;
        if (!m_userInfo.empty())
            highest = std::max(highest, m_userInfo.rbegin()->first);
        m_nextSequence = highest + 1;
    }

    // Arrivals load before the received state; neither depends on the other.
    readArrivals();

    if (std::optional<watchcbor::Fields> received = read(receivedFile)) {
        WatchDictionary context = received->dictionary(QLatin1StringView("context"));
        QString origin = received->text(QLatin1StringView("origin"));
        const qint64 contextSeen = received->integer(QLatin1StringView("context-sequence"));
        const qint64 userInfoSeen = received->integer(QLatin1StringView("userinfo-sequence"));
        QStringList files = received->texts(QLatin1StringView("files"));
        // An invalid file is set aside and the seen state stays empty, so items already received
        // may be accepted again.
        if (received->valid()) {
            m_receivedContext = std::move(context);
            m_seenOrigin = std::move(origin);
            m_seenContext = contextSeen;
            m_seenUserInfo = userInfoSeen;
            m_seenFiles = std::move(files);
        } else {
            setAside(receivedFile);
        }
    }
    return true;
}

void WatchSpool::readArrivals()
{
    QDir folder(m_folder);
    for (const QString &name : folder.entryList({inboxPrefix + QStringLiteral("*") + cborSuffix}, QDir::Files, QDir::Name)) {
        bool numeric = false;
        // A name that does not parse leaves numeric false and is rejected below, after read() so a
        // broken body is still set aside.
        const qint64 number = name.mid(inboxPrefix.size()).chopped(cborSuffix.size()).toLongLong(&numeric);
        std::optional<watchcbor::Fields> entry = read(name);
        if (!entry)
            continue;
        Arrival arrival;
        arrival.body = entry->dictionary(QLatin1StringView("body"));
        arrival.metadata = entry->dictionary(QLatin1StringView("metadata"));
        const bool isFile = entry->boolean(QLatin1StringView("file"));
        // Example: "inbox-42.cbor" parses as 42 but differs from the 16-digit form, so it is set
        // aside instead of loaded.
        if (!entry->valid() || !numeric || number <= 0 || name != numbered(inboxPrefix, number, cborSuffix)) {
            setAside(name);
            continue;
        }
        if (isFile) {
            arrival.file = path(numbered(inboxPrefix, number, dataSuffix));
            if (!QFile::exists(arrival.file)) {
                folder.remove(name);
                continue;
            }
        }
        m_arrivals.emplace(number, std::move(arrival));
        // New arrivals are numbered above every kept one, so they never reuse a file name.
        m_nextArrival = std::max(m_nextArrival, number + 1);
    }
}

// With nothing outgoing waiting, the next item starts a new origin at 1. Receivers reset their
// counters on a new origin, so the old numbers do not matter.
void WatchSpool::renewOriginIfIdle()
{
    if (m_pendingContext || !m_userInfo.empty())
        return;
    m_origin = newID();
    m_nextSequence = 1;
}

bool WatchSpool::writeContext(qint64 sequence, bool pending, const WatchDictionary &context) const
{
    // The number stays after delivery: a restart numbers on above it.
    return write(contextFile, QVariantMap{{QStringLiteral("origin"), m_origin},
                                          {QStringLiteral("sequence"), sequence},
                                          {QStringLiteral("pending"), pending},
                                          {QStringLiteral("body"), context}});
}

// The origin and counter are saved first, because renewOriginIfIdle may have changed them before a
// failed write.
std::optional<WatchSpool::Item> WatchSpool::setContext(const WatchDictionary &context)
{
    const QString origin = m_origin;
    const qint64 next = m_nextSequence;
    renewOriginIfIdle();
    Item item{m_nextSequence, context};
    if (!writeContext(item.sequence, true, context)) {
        // Nothing changes: what waited still waits, under its own numbering.
        m_origin = origin;
        m_nextSequence = next;
        return std::nullopt;
    }
    ++m_nextSequence;
    m_sentContext = context;
    m_pendingContext = item;
    return item;
}

void WatchSpool::contextDelivered(const QString &origin, qint64 sequence)
{
    // An acknowledgement of an older number, or one from another origin, is ignored, because a
    // newer context is still pending.
    if (!m_pendingContext || m_pendingContext->sequence != sequence || !ownOrigin(origin))
        return;
    m_pendingContext.reset();
    // The file is rewritten with pending false but keeps its number, which open() uses to number
    // on above it.
    writeContext(sequence, false, m_sentContext);
}

std::optional<WatchSpool::Item> WatchSpool::contextRefused(const QString &origin, qint64 sequence, qint64 newest)
{
    // Example: pending context 3, receiver reports newest 9. The counter becomes max(next, 10),
    // the same body goes out as 10, and the counter moves to 11. A newest below 3 cannot explain a
    // refusal and is ignored.
    if (!m_pendingContext || m_pendingContext->sequence != sequence || newest < sequence || !ownOrigin(origin))
        return std::nullopt;
    // The receiver holds a newer number of this origin: the same context again, numbered above it.
    m_nextSequence = std::max(m_nextSequence, newest + 1);
    Item item{m_nextSequence, m_pendingContext->body};
    if (!writeContext(item.sequence, true, item.body))
        return std::nullopt;
    ++m_nextSequence;
    m_pendingContext = item;
    return item;
}

std::optional<WatchSpool::Item> WatchSpool::enqueueUserInfo(const WatchDictionary &userInfo)
{
    const QString origin = m_origin;
    const qint64 next = m_nextSequence;
    renewOriginIfIdle();
    Item item{m_nextSequence, userInfo};
    if (!write(numbered(userInfoPrefix, item.sequence, cborSuffix),
               QVariantMap{{QStringLiteral("origin"), m_origin},
                           {QStringLiteral("sequence"), item.sequence},
                           {QStringLiteral("body"), userInfo}})) {
        m_origin = origin;
        m_nextSequence = next;
        return std::nullopt;
    }
    ++m_nextSequence;
    m_userInfo.emplace(item.sequence, userInfo);
    return item;
}

void WatchSpool::userInfoDelivered(const QString &origin, qint64 sequence)
{
    // Only this origin's items wait: a late acknowledgement of an earlier origin's item with the
    // same number is not one of theirs.
    if (!ownOrigin(origin))
        return;
    // erase returns 0 for a number no longer queued, so a repeated acknowledgement removes
    // nothing.
    if (m_userInfo.erase(sequence) && persistent())
        QFile::remove(path(numbered(userInfoPrefix, sequence, cborSuffix)));
}

// The transfer is outstanding and marked as copying before any bytes exist. The caller copies into
// transfer.file and then calls fileCopied, which alone writes the entry; a crash in between leaves
// only a data file, which open() removes.
std::optional<WatchFileTransfer> WatchSpool::beginFile(const WatchDictionary &metadata)
{
    WatchFileTransfer transfer{newID(), {}, metadata};
    const QString folder = persistent() ? m_folder : m_scratch;
    transfer.file = QDir(folder).filePath(filePrefix + transfer.id + dataSuffix);
    m_files.push_back(transfer);
    m_copying.insert(transfer.id);
    return transfer;
}

// Returns false when the transfer was cancelled during the copy or its entry could not be written.
// Both cases delete the copied data.
bool WatchSpool::fileCopied(const QString &id)
{
    const auto found = std::find_if(m_files.begin(), m_files.end(), [&id](const auto &f) { return f.id == id; });
    if (found == m_files.end()) {
        // Cancelled while it was copied.
        QFile::remove(QDir(persistent() ? m_folder : m_scratch).filePath(filePrefix + id + dataSuffix));
        return false;
    }
    if (!write(filePrefix + id + cborSuffix, QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("metadata"), found->metadata}})) {
        removeFile(id);
        return false;
    }
    m_copying.remove(id);
    return true;
}

std::optional<WatchFileTransfer> WatchSpool::removeFile(const QString &id)
{
    const auto found = std::find_if(m_files.begin(), m_files.end(), [&id](const auto &f) { return f.id == id; });
    if (found == m_files.end())
        return std::nullopt;
    WatchFileTransfer transfer = *found;
    m_files.erase(found);
    m_copying.remove(id);
    QFile::remove(transfer.file);
    if (persistent())
        QFile::remove(path(filePrefix + id + cborSuffix));
    return transfer;
}

void WatchSpool::writeSeen() const
{
    // The write result is ignored; on failure the in-memory state stays ahead of the disk until
    // the next write.
    write(receivedFile, QVariantMap{{QStringLiteral("context"), m_receivedContext},
                                    {QStringLiteral("origin"), m_seenOrigin},
                                    {QStringLiteral("context-sequence"), m_seenContext},
                                    {QStringLiteral("userinfo-sequence"), m_seenUserInfo},
                                    {QStringLiteral("files"), m_seenFiles}});
}

bool WatchSpool::isNewContext(const QString &origin, qint64 sequence) const
{
    // The check changes nothing, so a caller can ask before deciding to keep an item.
    return origin != m_seenOrigin || sequence > m_seenContext;
}

bool WatchSpool::isNewUserInfo(const QString &origin, qint64 sequence) const
{
    return origin != m_seenOrigin || sequence > m_seenUserInfo;
}

bool WatchSpool::acceptContext(const QString &origin, qint64 sequence, const WatchDictionary &context)
{
    // A new origin resets both counters, so context 1 from origin B is accepted even after seeing
    // context 7 of A. A user info from B resets them the same way.
    if (origin != m_seenOrigin) {
        m_seenOrigin = origin;
        m_seenContext = 0;
        m_seenUserInfo = 0;
    }
    if (sequence <= m_seenContext)
        return false;
    m_seenContext = sequence;
    m_receivedContext = context;
    writeSeen();
    return true;
}

bool WatchSpool::acceptUserInfo(const QString &origin, qint64 sequence)
{
    if (origin != m_seenOrigin) {
        m_seenOrigin = origin;
        m_seenContext = 0;
        m_seenUserInfo = 0;
    }
    if (sequence <= m_seenUserInfo)
        return false;
    m_seenUserInfo = sequence;
    writeSeen();
    return true;
}

void WatchSpool::markFileSeen(const QString &id)
{
    m_seenFiles.append(id);
    while (m_seenFiles.size() > rememberedFiles)
        m_seenFiles.removeFirst();
    writeSeen();
}

bool WatchSpool::keepUserInfo(qint64 number, const WatchDictionary &userInfo)
{
    if (!write(numbered(inboxPrefix, number, cborSuffix), QVariantMap{{QStringLiteral("body"), userInfo}}))
        return false;
    // The entry is on disk before the arrival is listed, so a listed arrival survives a restart.
    m_arrivals.emplace(number, Arrival{userInfo, {}, {}});
    return true;
}

bool WatchSpool::keepFile(qint64 number, const QString &file, const WatchDictionary &metadata)
{
    Arrival arrival{{}, file, metadata};
    // When persistent, the received file moves under the inbox number, so its name pairs with the
    // entry for open(). Otherwise it stays at the path it arrived at.
    if (persistent()) {
        arrival.file = path(numbered(inboxPrefix, number, dataSuffix));
        if (!QFile::rename(file, arrival.file))
            return false;
        if (!write(numbered(inboxPrefix, number, cborSuffix),
                   QVariantMap{{QStringLiteral("file"), true}, {QStringLiteral("metadata"), metadata}})) {
            QFile::remove(arrival.file);
            return false;
        }
    }
    m_arrivals.emplace(number, std::move(arrival));
    return true;
}

void WatchSpool::arrivalTaken(qint64 number)
{
    // An unknown number is ignored, so taking the same arrival twice deletes nothing.
    const auto found = m_arrivals.find(number);
    if (found == m_arrivals.end())
        return;
    if (found->second.isFile())
        QFile::remove(found->second.file);
    m_arrivals.erase(found);
    if (persistent())
        QFile::remove(path(numbered(inboxPrefix, number, cborSuffix)));
}

// A persistent spool uses incoming/, which open() empties, so a transfer cut short restarts
// cleanly.
QString WatchSpool::newIncomingFile() const
{
    // A name of our own: the sender's id never becomes part of a path.
    return QDir(persistent() ? path(QStringLiteral("incoming")) : m_scratch).filePath(newID() + QStringLiteral(".part"));
}

} // namespace brevaro
