#include "demo-server/DemoHttpServer.h"

#include "demo-server/PromptAckTcpServer.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QUrl>

namespace brevaro::demo {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("UNKNOWN");
}

} // namespace

DemoHttpServer::DemoHttpServer(DemoBackend &backend, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_backend(backend)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(300);
    connect(&m_saveTimer, &QTimer::timeout, this, &DemoHttpServer::flush);
    m_backend.stateChanged = [this] { m_saveTimer.start(); };
}

DemoHttpServer::~DemoHttpServer()
{
    m_backend.stateChanged = nullptr;
    if (m_saveTimer.isActive())
        flush();
}

quint16 DemoHttpServer::listenOnLoopback(quint16 port)
{
    auto *listener = new PromptAckTcpServer(this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        delete listener;
        return 0;
    }
    bind(listener);
    m_port = listener->serverPort();
    return m_port;
}

QUrl DemoHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

void DemoHttpServer::flush()
{
    m_saveTimer.stop();
    try {
        m_backend.saveState();
    } catch (const std::exception &error) {
        qWarning("brevaro-demo-server: %s", error.what());
    }
}

bool DemoHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    HttpRequest exchange;
    exchange.method = methodName(request.method());
    exchange.path = request.url().path(QUrl::FullyEncoded);
    exchange.query = request.query();
    exchange.headers = request.headers();
    exchange.body = request.body();
    socket->write(m_backend.handle(exchange).serialise());
    return true;
}

void DemoHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // handleRequest() answers every request.
}

} // namespace brevaro::demo
