#include "demo-server/DemoHttpServer.h"

#include <malloc.h>

namespace brevaro::demo {

DemoHttpServer::DemoHttpServer(DemoBackend &backend, QObject *parent)
    : LoopbackHttpServer(parent)
    , m_backend(backend)
{
}

void DemoHttpServer::serve(const server::ServerRequest &request, const server::ServerAnswer &answer)
{
    answer.send(m_backend.handle(request));
}

void keepFreedMemoryForAnswers()
{
    // Blocks up to 256 MB come from the heap, and the heap is trimmed only beyond 512 MB unused.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

} // namespace brevaro::demo
