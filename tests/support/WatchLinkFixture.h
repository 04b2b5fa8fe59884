#pragma once

#include "platform/watch/WatchLinkSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

// Two ends of the watch connection joined in memory (scriptable reachability), and a delegate that
// records what arrives on the session thread.
namespace brevaro::test {

class RecordingDelegate : public WatchSessionDelegate
{
public:
    struct File
    {
        QByteArray content;
        WatchDictionary metadata;
        bool existedDuringCallback = false;
    };

    void activationDidComplete(WatchActivationState state, const QString &) override
    {
        QMutexLocker lock(&mutex);
        activations.push_back(state);
    }
    void reachabilityDidChange(bool reachable) override
    {
        QMutexLocker lock(&mutex);
        reachability.push_back(reachable);
    }
    void didReceiveApplicationContext(const WatchDictionary &context) override
    {
        QMutexLocker lock(&mutex);
        contexts.push_back(context);
    }
    void didReceiveMessage(const WatchDictionary &message, const WatchReply &reply) override
    {
        {
            QMutexLocker lock(&mutex);
            messages.push_back(message);
        }
        if (reply && answer)
            answer(message, reply);
    }
    void didReceiveUserInfo(const WatchDictionary &userInfo) override
    {
        QMutexLocker lock(&mutex);
        userInfos.push_back(userInfo);
    }
    void didReceiveFile(const QString &file, const WatchDictionary &metadata) override
    {
        QFile in(file);
        File received{in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray(), metadata, QFile::exists(file)};
        QMutexLocker lock(&mutex);
        files.push_back(received);
        filePaths.push_back(file);
    }

    template <class T>
    std::vector<T> copy(const std::vector<T> &list) const
    {
        QMutexLocker lock(&mutex);
        return list;
    }
    std::size_t count(const std::vector<WatchDictionary> &list) const
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }

    mutable QMutex mutex;
    std::vector<WatchActivationState> activations;
    std::vector<bool> reachability;
    std::vector<WatchDictionary> contexts;
    std::vector<WatchDictionary> messages;
    std::vector<WatchDictionary> userInfos;
    std::vector<File> files;
    std::vector<QString> filePaths;
    std::function<void(const WatchDictionary &, const WatchReply &)> answer;
};

// The user-info items that a spool folder still holds for the other side.
inline qsizetype queuedIn(const QString &spool)
{
    return QDir(spool).entryList({QStringLiteral("userinfo-*.cbor")}, QDir::Files).size();
}

// Waits (at most half a minute) until `condition` holds without running this thread's events,
// where a program's main thread would take what its session handed over: a test that then ends
// the program ends it right after an arrival.
template <typename Condition>
bool holdsWithoutEvents(Condition condition)
{
    QDeadlineTimer deadline(30'000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

struct WatchLinkPair
{
    explicit WatchLinkPair(const QString &phoneSpool = {}, const QString &watchSpool = {})
    {
        auto [phoneEnd, watchEnd] = InProcessTransport::makePair();
        phoneLink = phoneEnd;
        phone = std::make_unique<WatchLinkSession>(
            phoneSpool, [phoneEnd] { return std::make_unique<InProcessTransport>(phoneEnd); });
        watch = std::make_unique<WatchLinkSession>(
            watchSpool, [watchEnd] { return std::make_unique<InProcessTransport>(watchEnd); });
    }

    void setReachable(bool reachable) { InProcessTransport::setConnected(phoneLink, reachable); }

    std::shared_ptr<InProcessTransport::Link> phoneLink;
    std::unique_ptr<WatchLinkSession> phone;
    std::unique_ptr<WatchLinkSession> watch;
};

} // namespace brevaro::test
