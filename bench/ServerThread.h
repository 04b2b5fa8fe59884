#pragma once

#include "support/FakeServer.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <functional>

#include <sys/resource.h>
#include <time.h>

// What the benchmarks that talk to the fake server share: the server on a thread of its own (its
// CPU time taken out of the client's), and the CPU clocks.
namespace brevaro::bench {

inline double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The fake server, set up by `setUp` and answering on its own thread.
class ServerThread
{
public:
    explicit ServerThread(const std::function<void(test::FakeServer &)> &setUp)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, &setUp] {
                m_server = new test::FakeServer;
                setUp(*m_server);
                m_url = m_server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    QUrl url() const { return m_url; }
    // The CPU time of the server's thread so far.
    double cpuSeconds()
    {
        double seconds = 0;
        QMetaObject::invokeMethod(&m_context, [&] { seconds = threadSeconds(); }, Qt::BlockingQueuedConnection);
        return seconds;
    }

private:
    QThread m_thread;
    QObject m_context;
    test::FakeServer *m_server = nullptr;
    QUrl m_url;
};

} // namespace brevaro::bench
