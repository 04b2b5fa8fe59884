#pragma once

// The templated half of the pipeline: decoding answers and running one endpoint. Only the files
// that call the generic reads and writes include it: it brings the JSON decoder, the heaviest
// header of the project, which the many users of APIClient.h need not parse.

#include "api/APIClient.h"
#include "model/codec/Codec.h"

#include <QByteArray>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <exception>
#include <type_traits>
#include <utility>

namespace brevaro {

namespace detail {

// A list answer travels as EmptyArrayIfNull, so a JSON null reads as an empty list.
template <class Answer>
struct WireForm
{
    using Type = Answer;
    static Answer take(Type &&value) { return std::move(value); }
};
template <class Element>
struct WireForm<std::vector<Element>>
{
    using Type = json::EmptyArrayIfNull<Element>;
    static std::vector<Element> take(Type &&value) { return std::move(value.values); }
};

// Answers this large are decoded on a worker thread so the caller's thread stays responsive.
inline constexpr qsizetype workerDecodeThreshold = 256 * 1024;

template <class Answer>
using DecodeOutcome = std::pair<std::optional<Answer>, std::exception_ptr>;

// Not a coroutine: GCC 12 mishandles a lambda with captures that is a temporary across co_await.
template <class Answer>
QFuture<DecodeOutcome<Answer>> decodeOnWorker(QByteArray body, QString endpoint)
{
    using Wire = WireForm<Answer>;
    return QtConcurrent::run([body = std::move(body), endpoint = std::move(endpoint)]() -> DecodeOutcome<Answer> {
        try {
            return {Wire::take(APIClient::decode<typename Wire::Type>(body, endpoint)), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

template <class Answer>
QCoro::Task<Answer> decodeAnswer(QByteArray body, QString endpoint)
{
    using Wire = WireForm<Answer>;
    if (body.size() < workerDecodeThreshold)
        co_return Wire::take(APIClient::decode<typename Wire::Type>(body, endpoint));

    QFuture<DecodeOutcome<Answer>> decoding = decodeOnWorker<Answer>(std::move(body), std::move(endpoint));
    DecodeOutcome<Answer> outcome = co_await decoding;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(*outcome.first);
}

} // namespace detail

template <class Answer>
Answer APIClient::decode(QByteArrayView body, const QString &endpoint)
{
    try {
        return json::decode<Answer>(body);
    } catch (const json::DecodingError &error) {
        throw APIClientError::decoding(endpoint, json::describeDecodingError(error));
    }
}

template <class Answer, class Body>
QCoro::Task<Answer> APIClient::runOn(APIClient self, Endpoint endpoint, Body body)
{
    std::optional<QByteArray> encoded;
    if constexpr (!std::is_same_v<Body, NoBody>)
        encoded = json::encode(body, endpoint.keys);
    const QString label = endpoint.path.text;
    APIResponse response = co_await exchange(std::move(self), std::move(endpoint), std::move(encoded));
    if constexpr (std::is_void_v<Answer>)
        co_return;
    else if constexpr (std::is_same_v<Answer, QByteArray>)
        co_return std::move(response.body);
    else
        co_return co_await detail::decodeAnswer<Answer>(std::move(response.body), label);
}

} // namespace brevaro
