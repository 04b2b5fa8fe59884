#pragma once

#include <QTcpServer>

namespace brevaro {

// A listener for local HTTP servers whose connections acknowledge received data at once.
// Qt's HTTP client writes a request body in pieces without TCP_NODELAY; on loopback the last
// piece then waits for the acknowledgement the receiving kernel delays by 40 ms, so every upload
// stalled that long before the server even saw its end.
class PromptAckTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
    // Gives the new connection to whoever waits for it (the HTTP server); by default just that.
    virtual void handOver(QTcpSocket *socket);
};

} // namespace brevaro
