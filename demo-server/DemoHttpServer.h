#pragma once

#include "demo-server/DemoBackend.h"
#include "demo-server/core/LoopbackHttpServer.h"

namespace brevaro::demo {

// The demo server on HTTP: hands every request to the backend, which keeps a change before it
// answers.
class DemoHttpServer : public server::LoopbackHttpServer
{
    Q_OBJECT

public:
    // The backend must outlive the server.
    explicit DemoHttpServer(DemoBackend &backend, QObject *parent = nullptr);

protected:
    void serve(const server::ServerRequest &request, const server::ServerAnswer &answer) override;

private:
    DemoBackend &m_backend;
};

// Keeps memory the answers freed for the next ones instead of handing it back: answers and series
// of several megabytes would otherwise fault in fresh pages on every read, which costs more than
// building them. Process-wide; called once at the start.
void keepFreedMemoryForAnswers();

} // namespace brevaro::demo
