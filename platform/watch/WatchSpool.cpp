#include "platform/watch/WatchSpool.h"

#include "platform/OwnerOnlyFiles.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>

namespace brevaro {

namespace {

constexpr qsizetype rememberedFiles = 256;
const QString contextFile = QStringLiteral("context.cbor");
const QString receivedFile = QStringLiteral("received.cbor");
const QString userInfoPrefix = QStringLiteral("userinfo-");
const QString filePrefix = QStringLiteral("file-");

QVariant readCbor(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCborValue::fromCbor(file.readAll()).toVariant();
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

WatchSpool::WatchSpool(QString folder)
    : m_folder(std::move(folder))
    , m_origin(newID())
{
}

QString WatchSpool::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

void WatchSpool::write(const QString &name, const QVariant &value) const
{
    if (persistent())
        writeOwnerOnlyFile(path(name), QCborValue::fromVariant(value).toCbor());
}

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
    // So do writes that a crash cut short.
    QDir own(m_folder);
    for (const QString &name : own.entryList({QStringLiteral("*.cbor.*")}, QDir::Files))
        own.remove(name);

    const QVariantMap context = readCbor(path(contextFile)).toMap();
    m_sentContext = context.value(QStringLiteral("body")).toMap();
    const QString contextOrigin = context.value(QStringLiteral("origin")).toString();
    if (context.value(QStringLiteral("pending")).toBool())
        m_pendingContext = Item{context.value(QStringLiteral("sequence")).toLongLong(), m_sentContext};

    QString queuedOrigin;
    QDir folder(m_folder);
    for (const QString &name : folder.entryList({userInfoPrefix + QStringLiteral("*.cbor")}, QDir::Files, QDir::Name)) {
        const QVariantMap item = readCbor(path(name)).toMap();
        const qint64 sequence = item.value(QStringLiteral("sequence")).toLongLong();
        if (sequence <= 0) {
            folder.remove(name);
            continue;
        }
        queuedOrigin = item.value(QStringLiteral("origin")).toString();
        m_userInfo.emplace(sequence, item.value(QStringLiteral("body")).toMap());
    }
    for (const QString &name : folder.entryList({filePrefix + QStringLiteral("*.cbor")}, QDir::Files, QDir::Name)) {
        const QVariantMap item = readCbor(path(name)).toMap();
        WatchFileTransfer transfer{item.value(QStringLiteral("id")).toString(), {},
                                   item.value(QStringLiteral("metadata")).toMap()};
        transfer.file = path(filePrefix + transfer.id + QStringLiteral(".data"));
        if (transfer.id.isEmpty() || !QFile::exists(transfer.file)) {
            folder.remove(name);
            continue;
        }
        m_files.push_back(std::move(transfer));
    }
    // Items still waiting keep their origin and numbering; otherwise a new origin starts at 1.
    if (m_pendingContext || !m_userInfo.empty()) {
        m_origin = m_pendingContext ? contextOrigin : queuedOrigin;
        if (m_origin.isEmpty())
            m_origin = queuedOrigin.isEmpty() ? newID() : queuedOrigin;
        qint64 highest = m_pendingContext ? m_pendingContext->sequence : 0;
        if (!m_userInfo.empty())
            highest = std::max(highest, m_userInfo.rbegin()->first);
        m_nextSequence = highest + 1;
    }

    const QVariantMap received = readCbor(path(receivedFile)).toMap();
    m_receivedContext = received.value(QStringLiteral("context")).toMap();
    m_seenOrigin = received.value(QStringLiteral("origin")).toString();
    m_seenContext = received.value(QStringLiteral("context-sequence")).toLongLong();
    m_seenUserInfo = received.value(QStringLiteral("userinfo-sequence")).toLongLong();
    m_seenFiles = received.value(QStringLiteral("files")).toStringList();
    return true;
}

void WatchSpool::renewOriginIfIdle()
{
    if (m_pendingContext || !m_userInfo.empty())
        return;
    m_origin = newID();
    m_nextSequence = 1;
}

WatchSpool::Item WatchSpool::setContext(const WatchDictionary &context)
{
    renewOriginIfIdle();
    Item item{m_nextSequence++, context};
    m_sentContext = context;
    m_pendingContext = item;
    write(contextFile, QVariantMap{{QStringLiteral("origin"), m_origin},
                                   {QStringLiteral("sequence"), item.sequence},
                                   {QStringLiteral("pending"), true},
                                   {QStringLiteral("body"), context}});
    return item;
}

void WatchSpool::contextDelivered(qint64 sequence)
{
    if (!m_pendingContext || m_pendingContext->sequence != sequence)
        return;
    m_pendingContext.reset();
    write(contextFile, QVariantMap{{QStringLiteral("pending"), false}, {QStringLiteral("body"), m_sentContext}});
}

WatchSpool::Item WatchSpool::enqueueUserInfo(const WatchDictionary &userInfo)
{
    renewOriginIfIdle();
    Item item{m_nextSequence++, userInfo};
    m_userInfo.emplace(item.sequence, userInfo);
    // Zero-padded numbers list in queue order.
    write(userInfoPrefix + QStringLiteral("%1.cbor").arg(item.sequence, 16, 10, QChar(u'0')),
          QVariantMap{{QStringLiteral("origin"), m_origin},
                      {QStringLiteral("sequence"), item.sequence},
                      {QStringLiteral("body"), userInfo}});
    return item;
}

void WatchSpool::userInfoDelivered(qint64 sequence)
{
    if (m_userInfo.erase(sequence) && persistent())
        QFile::remove(path(userInfoPrefix + QStringLiteral("%1.cbor").arg(sequence, 16, 10, QChar(u'0'))));
}

std::optional<WatchFileTransfer> WatchSpool::addFile(const QString &source, const WatchDictionary &metadata)
{
    WatchFileTransfer transfer{newID(), {}, metadata};
    const QString folder = persistent() ? m_folder : m_scratch;
    transfer.file = QDir(folder).filePath(filePrefix + transfer.id + QStringLiteral(".data"));
    if (!QFile::copy(source, transfer.file))
        return std::nullopt;
    QFile::setPermissions(transfer.file, QFile::ReadOwner | QFile::WriteOwner);
    write(filePrefix + transfer.id + QStringLiteral(".cbor"),
          QVariantMap{{QStringLiteral("id"), transfer.id}, {QStringLiteral("metadata"), metadata}});
    m_files.push_back(transfer);
    return transfer;
}

std::optional<WatchFileTransfer> WatchSpool::removeFile(const QString &id)
{
    const auto found = std::find_if(m_files.begin(), m_files.end(), [&id](const auto &f) { return f.id == id; });
    if (found == m_files.end())
        return std::nullopt;
    WatchFileTransfer transfer = *found;
    m_files.erase(found);
    QFile::remove(transfer.file);
    if (persistent())
        QFile::remove(path(filePrefix + id + QStringLiteral(".cbor")));
    return transfer;
}

void WatchSpool::writeSeen() const
{
    write(receivedFile, QVariantMap{{QStringLiteral("context"), m_receivedContext},
                                    {QStringLiteral("origin"), m_seenOrigin},
                                    {QStringLiteral("context-sequence"), m_seenContext},
                                    {QStringLiteral("userinfo-sequence"), m_seenUserInfo},
                                    {QStringLiteral("files"), m_seenFiles}});
}

bool WatchSpool::isNewContext(const QString &origin, qint64 sequence) const
{
    return origin != m_seenOrigin || sequence > m_seenContext;
}

bool WatchSpool::isNewUserInfo(const QString &origin, qint64 sequence) const
{
    return origin != m_seenOrigin || sequence > m_seenUserInfo;
}

bool WatchSpool::acceptContext(const QString &origin, qint64 sequence, const WatchDictionary &context)
{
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

QString WatchSpool::incomingFile(const QString &id) const
{
    return QDir(persistent() ? path(QStringLiteral("incoming")) : m_scratch).filePath(id);
}

} // namespace brevaro
