#pragma once

#include <QObject>
#include <QThread>
#include <QUrl>

#include <functional>

namespace brevaro::test {
class FakeServer;
}

namespace brevaro::bench {

// The tests' fake server, living and answering on a thread of its own, so that its CPU time is
// not the client's.
class FakeServerThread
{
public:
    // `script` sets the server's answers, on the server's thread.
    explicit FakeServerThread(const std::function<void(test::FakeServer &)> &script);
    ~FakeServerThread();

    QUrl url() const { return m_url; }
    // Runs `work` on the server's thread and waits until it is done.
    void run(const std::function<void()> &work);

private:
    QThread m_thread;
    QObject m_context;
    test::FakeServer *m_server = nullptr;
    QUrl m_url;
};

} // namespace brevaro::bench
