#pragma once

#include "demo-server/DemoBackend.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QTimer>

namespace brevaro::demo {

// The demo server on HTTP: hands every request to the backend and writes the state file a
// moment after changes (and when it goes away).
class DemoHttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // The backend must outlive the server.
    explicit DemoHttpServer(DemoBackend &backend, QObject *parent = nullptr);
    ~DemoHttpServer() override;

    // Listens on 127.0.0.1; port 0 lets the system pick one. Returns the port, 0 on failure.
    quint16 listenOnLoopback(quint16 port = 0);
    QUrl baseUrl() const;
    // Writes pending state changes now.
    void flush();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    DemoBackend &m_backend;
    QTimer m_saveTimer;
    quint16 m_port = 0;
};

} // namespace brevaro::demo
