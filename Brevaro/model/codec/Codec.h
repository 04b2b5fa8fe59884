#pragma once

// The one JSON codec of the records. A record is a plain struct described with
// BOOST_DESCRIBE_STRUCT; its own differences go into RecordRules<Record>.
//
//   QByteArray body = brevaro::json::encode(request);
//   auto user = brevaro::json::decode<TorvaneUser>(reply);          // throws DecodingError
//   auto list = brevaro::json::decode<EmptyArrayIfNull<Workout>>(reply).values;
//
// Supported: bool, integers, floating point, QString, Timestamp, JSONValue, std::optional,
// std::vector / QList, std::map<QString, T> and SharedMap<QString, T> (keys verbatim), described records.

#include "model/codec/CodecTypes.h"
#include "model/codec/CodingError.h"
#include "model/codec/Decoder.h"
#include "model/codec/Encoder.h"
#include "model/codec/StreamDecoder.h"
#include "model/codec/VariantView.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <string>

namespace brevaro::json {

// Appends the JSON text of `value` to `out`; on EncodingError `out` is left as it was.
template <class T>
void encodeAppend(std::string &out, const T &value, KeyStyle style = KeyStyle::snakeCase)
{
    detail::JsonBuffer buffer;
    detail::encodeValue(buffer, value, nullptr, style);
    out.append(buffer.text());
}

// The same, written straight into `out` (no copy through the thread's buffer): for callers that
// collect many values in one array.
template <class T>
void encodeAppend(QByteArray &out, const T &value, KeyStyle style = KeyStyle::snakeCase)
{
    detail::JsonBuffer buffer(out);
    detail::encodeValue(buffer, value, nullptr, style);
    buffer.commit();
}

// Throws EncodingError (for example a non-finite number, with its coding path).
template <class T>
QByteArray encode(const T &value, KeyStyle style = KeyStyle::snakeCase)
{
    detail::JsonBuffer buffer;
    detail::encodeValue(buffer, value, nullptr, style);
    const std::string_view text = buffer.text();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace detail {

// Through a parsed DOM: the reference for every decision, and the path that names errors.
template <class T>
T decodeWithDom(QByteArrayView json, KeyStyle style)
{
    const ParsedJson document(json);
    T result{};
    decodeValue(document.root(), nullptr, style, result);
    return result;
}

} // namespace detail

// Throws DecodingError; a body that is empty or not JSON fails as dataCorrupted at the root.
// std::optional<T> reads JSON null as nullopt; EmptyArrayIfNull<E> reads null as no elements.
template <class T>
T decode(QByteArrayView json, KeyStyle style = KeyStyle::snakeCase)
{
    {
        // Straight from the text; whatever it leaves is decided (and its error named) on the DOM.
        T result{};
        if (detail::stream::tryDecode(json, style, result))
            return result;
    }
    return detail::decodeWithDom<T>(json, style);
}

} // namespace brevaro::json
