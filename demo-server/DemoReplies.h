#pragma once

#include "demo-server/core/ServerMessages.h"

#include "model/codec/Codec.h"

#include <QByteArray>
#include <QString>
#include <boost/describe.hpp>

#include <exception>
#include <vector>

namespace brevaro::demo {

using HttpRequest = server::ServerRequest;
using HeaderPairs = server::HeaderPairs;

// The body of every failure: {"detail": "..."}.
struct ErrorDetail
{
    QString detail;
};
BOOST_DESCRIBE_STRUCT(ErrorDetail, (), (detail))

// The demo server's answers: records as JSON, failures as their detail.
struct HttpReply : server::ServerReply
{
    static HttpReply json(QByteArray body, int status = 200);
    template <class Record>
    static HttpReply record(const Record &value, int status = 200)
    {
        // Written straight into the body, with room for one as large as the last of its kind:
        // answers of several megabytes are neither copied nor moved while they grow.
        static thread_local qsizetype lastSize = 0;
        QByteArray body;
        body.reserve(lastSize + lastSize / 8);
        json::encodeAppend(body, value);
        lastSize = body.size();
        return json(std::move(body), status);
    }
    static HttpReply error(int status, const QString &detail);
    static HttpReply noContent();
    // {"status":"ok"}
    static HttpReply ok(int status = 200);
    // A body that is not JSON: a file, a picture, a sound.
    static HttpReply content(QByteArray body, QByteArray contentType);
    // A page for the browser with the title as its heading; `markup` is HTML already.
    static HttpReply page(const QString &title, const QString &markup, int status = 200);

    HttpReply withHeader(QByteArray name, QByteArray value) &&;
};

// The JSON array of these JSON texts, as the codec writes a list.
QByteArray jsonArray(const std::vector<QByteArray> &elements);

// A demo session's write: nothing is kept.
HttpReply demoReadOnly();

// Ends a request with its failure answer from anywhere in a handler.
class HttpFailure : public std::exception
{
public:
    HttpFailure(int status, const QString &detail) : m_reply(HttpReply::error(status, detail)) {}
    const HttpReply &reply() const { return m_reply; }
    const char *what() const noexcept override { return "HTTP failure answer"; }

private:
    HttpReply m_reply;
};

// A request body as a record; a body that is not one ends the request with 400.
template <class Record>
Record decodeBody(const HttpRequest &request)
{
    try {
        return json::decode<Record>(request.body);
    } catch (const json::DecodingError &error) {
        throw HttpFailure(400, QStringLiteral("Ungültiger Inhalt: ") + json::describeDecodingError(error));
    }
}

} // namespace brevaro::demo
