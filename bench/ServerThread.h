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

// A thread of its own for a server, whose CPU time is then taken out of the client's.
class WorkerThread
{
public:
    WorkerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~WorkerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Runs `work` on the thread and returns when it is done.
    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    // The CPU time of the thread so far.
    double cpuSeconds()
    {
        double seconds = 0;
        run([&] { seconds = threadSeconds(); });
        return seconds;
    }

private:
    QThread m_thread;
    QObject m_context;
};

// The fake server, set up by `setUp` and answering on its own thread.
class ServerThread : public WorkerThread
{
public:
    explicit ServerThread(const std::function<void(test::FakeServer &)> &setUp)
    {
        run([this, &setUp] {
            m_server = new test::FakeServer;
            setUp(*m_server);
            m_url = m_server->baseUrl();
        });
    }
    ~ServerThread()
    {
        run([this] { delete m_server; });
    }

    QUrl url() const { return m_url; }

private:
    test::FakeServer *m_server = nullptr;
    QUrl m_url;
};

} // namespace brevaro::bench
