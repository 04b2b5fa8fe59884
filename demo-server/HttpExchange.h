#pragma once

#include "model/codec/Codec.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <boost/describe.hpp>

#include <exception>
#include <optional>

namespace brevaro::demo {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method; // upper case
    QString path;      // percent-encoded as sent, with its leading "/"
    QUrlQuery query;
    HeaderPairs headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(QByteArrayView name) const;
    // Decoded; absent when the item is not in the query.
    std::optional<QString> queryValue(const QString &name) const;
};

// The body of every failure: {"detail": "..."}.
struct ErrorDetail
{
    QString detail;
};
BOOST_DESCRIBE_STRUCT(ErrorDetail, (), (detail))

struct HttpReply
{
    int status = 200;
    HeaderPairs headers;
    QByteArray body;

    static HttpReply json(QByteArray body, int status = 200);
    template <class Record>
    static HttpReply record(const Record &value, int status = 200)
    {
        return json(json::encode(value), status);
    }
    static HttpReply error(int status, const QString &detail);
    static HttpReply noContent();

    HttpReply withHeader(QByteArray name, QByteArray value) &&;
    // The whole HTTP/1.1 answer as it goes on the wire.
    QByteArray serialise() const;
};

// Ends a request with its failure answer from anywhere in a handler.
class HttpFailure : public std::exception
{
public:
    explicit HttpFailure(HttpReply reply) : m_reply(std::move(reply)) {}
    const HttpReply &reply() const { return m_reply; }
    const char *what() const noexcept override { return "HTTP failure answer"; }

private:
    HttpReply m_reply;
};

// A request body as a record; a body that is not one ends the request with 400.
template <class Record>
Record decodeBodyText(const QByteArray &body)
{
    try {
        return json::decode<Record>(body);
    } catch (const json::DecodingError &error) {
        throw HttpFailure(HttpReply::error(400, QStringLiteral("Ungültiger Inhalt: ") + json::describeDecodingError(error)));
    }
}

template <class Record>
Record decodeBody(const HttpRequest &request)
{
    return decodeBodyText<Record>(request.body);
}

} // namespace brevaro::demo
