#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <optional>

namespace brevaro::test {

// An HTTP proxy on 127.0.0.1 that only tunnels (CONNECT), as company proxies in front of HTTPS do.
// Every tunnel goes to `target`, whatever host was asked for, so tests can use names that do not
// resolve (and that the system's proxy rules do not exempt as loopback).
class ConnectProxy : public QObject
{
    Q_OBJECT

public:
    explicit ConnectProxy(quint16 targetPort, QObject *parent = nullptr);

    // "http://[user:password@]127.0.0.1:<port>"
    QUrl url(const QByteArray &user = {}, const QByteArray &password = {}) const;
    // Tunnels are opened only for requests that carry these credentials (Basic).
    void requireCredentials(const QByteArray &user, const QByteArray &password);

    // The "host:port" of each tunnel opened, in order.
    const QList<QByteArray> &tunnels() const { return m_tunnels; }
    // CONNECT requests refused for missing or wrong credentials.
    int refusedCount() const { return m_refused; }

private:
    void accept();

    QTcpServer m_server;
    quint16 m_targetPort;
    std::optional<QByteArray> m_credentials; // "Basic <base64>"
    QList<QByteArray> m_tunnels;
    int m_refused = 0;
};

} // namespace brevaro::test
