#include "FakeServerThread.h"

#include "support/FakeServer.h"

namespace brevaro::bench {

FakeServerThread::FakeServerThread(const std::function<void(test::FakeServer &)> &script)
{
    m_thread.start();
    m_context.moveToThread(&m_thread);
    run([&] {
        m_server = new test::FakeServer;
        script(*m_server);
        m_url = m_server->baseUrl();
    });
}

FakeServerThread::~FakeServerThread()
{
    run([this] { delete m_server; });
    m_thread.quit();
    m_thread.wait();
}

void FakeServerThread::run(const std::function<void()> &work)
{
    QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
}

} // namespace brevaro::bench
