#pragma once

#include "model/codec/CodecTypes.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

// What travels through the client's pipeline: requests, answers and the data of one endpoint.
namespace brevaro {

struct QueryItem
{
    QString name;
    std::optional<QString> value; // absent: the name alone, without "="
};
using QueryItems = std::vector<QueryItem>;

// The families of requests, by what their answers may hold.
enum class AnswerFamily {
    read,           // endpoint reads and list reads, the measurement series
    account,        // who is signed in
    write,          // the answers of writes: a status or the changed record
    sleepSoundClip, // raw sleep-sound recordings
    storyFile,      // story media and certificates, streamed to a file
};

// The largest answer, in bytes, that each family accepts; reading stops as soon as more arrives.
// Generous on purpose: a limit only guards memory against a faulty or hostile server.
struct AnswerLimits
{
    // A year of measurements or a long workout's track runs to tens of MB of JSON.
    qint64 read = 64 * 1024 * 1024;
    qint64 account = 1024 * 1024;
    // Training plans and journeys are the largest records a write gets back.
    qint64 write = 8 * 1024 * 1024;
    // Minutes of compressed audio around one sleep event.
    qint64 sleepSoundClip = 32 * 1024 * 1024;
    // 250 MiB; never held in memory.
    qint64 storyFile = 262'144'000;

    qint64 of(AnswerFamily family) const
    {
        switch (family) {
        case AnswerFamily::read: return read;
        case AnswerFamily::account: return account;
        case AnswerFamily::write: return write;
        case AnswerFamily::sleepSoundClip: return sleepSoundClip;
        case AnswerFamily::storyFile: return storyFile;
        }
        return read;
    }
};

// A request ready to send. An empty method means GET.
struct APIRequest
{
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    // How long the transfer may stall before it fails as timed out.
    std::chrono::milliseconds timeout{45'000};
    // How long the whole request may take, redirects and a resend included, however steadily bytes
    // trickle in: a slow server cannot hold a request for ever. Generous: 64 MiB at 1 Mbit/s fit.
    std::chrono::milliseconds deadline{std::chrono::minutes(10)};
    // A larger answer fails with APIClientError::answerTooLarge.
    qint64 maxAnswerBytes = AnswerLimits().read;

    QUrl url() const { return request.url(); }
    QByteArray header(const QByteArray &name) const { return request.rawHeader(name); }
    bool hasHeader(const QByteArray &name) const { return request.hasRawHeader(name); }
    void setHeader(const QByteArray &name, const QByteArray &value) { request.setRawHeader(name, value); }
    // A write's method, its JSON text (json::encode of the body record) and "Content-Type".
    void setJSONBody(QByteArray writeMethod, QByteArray json)
    {
        method = std::move(writeMethod);
        setHeader("Content-Type", "application/json");
        body = std::move(json);
    }
    // GET, HEAD and no method at all may be repeated.
    bool isRetryable() const;
};

// An answer as it arrived. No status means the answer was not an HTTP answer.
struct APIResponse
{
    std::optional<int> status;
    QByteArray body;
    QString mimeType;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of a header, its name compared without case; absent when not sent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A relative path with caller ids in it. Each id becomes exactly one percent-encoded segment; an id
// that cannot (empty, "." or "..") is remembered and refused before anything is sent.
struct EndpointPath
{
    struct Part
    {
        Part(QString fixed) : text(std::move(fixed)) {}
        Part(const char16_t *fixed) : text(QString::fromUtf16(fixed)) {}
        QString text;
        bool isID = false;
    };

    EndpointPath(QString fixed) : text(std::move(fixed)) {}
    EndpointPath(const char16_t *fixed) : text(QString::fromUtf16(fixed)) {}
    EndpointPath(std::initializer_list<Part> parts);

    QString text;
    std::optional<QString> refusedID;
};

inline EndpointPath::Part segment(QString id)
{
    EndpointPath::Part part(std::move(id));
    part.isID = true;
    return part;
}

// One endpoint as data: the pipeline does the rest.
struct Endpoint
{
    QByteArray method; // empty: GET
    EndpointPath path; // its text is also the label of a decoding failure
    QueryItems query;
    std::chrono::milliseconds timeout{45'000};
    int attempts = 3;
    json::KeyStyle keys = json::KeyStyle::snakeCase;
    AnswerFamily answers = AnswerFamily::read;

    // Reads: 12 s and one retry.
    static Endpoint read(EndpointPath path, QueryItems query = {})
    {
        return {{}, std::move(path), std::move(query), std::chrono::seconds(12), 2};
    }
    // Reads that may take long and are worth two retries (fetchMe, sleep-sound clips).
    static Endpoint longRead(EndpointPath path, AnswerFamily answers)
    {
        return {{}, std::move(path), {}, std::chrono::seconds(45), 3, json::KeyStyle::snakeCase, answers};
    }
    // Writes: 45 s, never repeated by the retry loop, only resent once after a session renewal.
    static Endpoint write(QByteArray method, EndpointPath path, QueryItems query = {},
                          json::KeyStyle keys = json::KeyStyle::snakeCase)
    {
        return {std::move(method), std::move(path), std::move(query), std::chrono::seconds(45), 3, keys,
                AnswerFamily::write};
    }
};

// The body of an endpoint that sends none.
struct NoBody
{
};

} // namespace brevaro
