#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace brevaro::server {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// One request as a server's handlers see it.
struct ServerRequest
{
    QByteArray method; // as sent, upper case: "GET", "POST"…
    QString path;      // percent-encoded as sent, with its leading "/"
    QString query;     // as sent: percent-encoding and order kept, without the "?"
    HeaderPairs headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The query's name/value pairs in order, decoded.
    QList<QPair<QString, QString>> queryItems() const;
    // The first value of the item, decoded; absent when the query has no such item.
    std::optional<QString> queryValue(const QString &name) const;
};

// One answer: the server adds the framing (Content-Length, Connection) itself.
struct ServerReply
{
    int status = 200;
    HeaderPairs headers;
    QByteArray body;

    static ServerReply json(int status, QByteArray body);
};

} // namespace brevaro::server
