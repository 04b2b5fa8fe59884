/*
 * Parses CBOR from the watch link in two passes. readMap first walks the stream with
 * QCborStreamReader, building nothing. It rejects input that is not a single map, is malformed,
 * has trailing bytes or exceeds maxItems or maxDepth. Only then does QCborValue decode the bytes.
 * readFrame wraps the map in Fields, whose typed getters return empty values for absent keys and
 * clear a validity flag for wrong-typed keys. It yields a Frame only when every key it read had
 * its expected type.
 */
#include "platform/watch/WatchCbor.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>

namespace brevaro::watchcbor {

namespace {

// Walks one item without building it, spending one unit of `budget` per item.
bool walk(QCborStreamReader &reader, int depth, qsizetype &budget)
{
    // The budget is spent first, so every item costs one unit, containers included. The top map is
    // depth 0, so depths 0 through 64 pass and a 66th level fails.
    if (--budget < 0 || depth > maxDepth)
        return false;
    if (!reader.isContainer())
        return reader.next();
    if (!reader.enterContainer())
        return false;
    // Map keys and values are walked as separate items: a map of three pairs costs 1 + 6 = 7
    // units.
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (!walk(reader, depth + 1, budget))
            return false;
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

} // namespace

std::optional<QCborMap> readMap(QByteArrayView bytes)
{
    // A first pass that allocates nothing: a small frame of many tiny items would otherwise
    // expand to a hundredfold of its size before its type is even checked.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QCborStreamReader reader(data);
    qsizetype budget = maxItems;
    // The offset check rejects anything after the first map, such as two maps sent back to back.
    if (!reader.isMap() || !walk(reader, 0, budget) || reader.lastError() != QCborError::NoError
        || reader.currentOffset() != data.size())
        return std::nullopt;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    return value.toMap();
}

std::optional<Frame> readFrame(QByteArrayView bytes)
{
    std::optional<QCborMap> map = readMap(bytes);
    if (!map)
        return std::nullopt;
    Fields fields(std::move(*map));
    Frame frame;
    frame.type = fields.text(QLatin1StringView("t"));
    // "i" is an integer for message, reply and error frames and text for every other type. Reading
    // it as the other type would mark the frame invalid.
    const bool message = frame.type == u"m" || frame.type == u"r" || frame.type == u"e";
    if (message)
        frame.number = fields.integer(QLatin1StringView("i"));
    else
        frame.id = fields.text(QLatin1StringView("i"));
    if (frame.type == u"d")
        frame.chunk = fields.bytes(QLatin1StringView("b"));
    else
        frame.body = fields.dictionary(QLatin1StringView("b"));
    frame.origin = fields.text(QLatin1StringView("o"));
    frame.sequence = fields.integer(QLatin1StringView("s"));
    frame.kind = fields.text(QLatin1StringView("k"));
    frame.newest = fields.integer(QLatin1StringView("n"));
    frame.wantsReply = fields.boolean(QLatin1StringView("r"));
    frame.error = fields.text(QLatin1StringView("x"));
    frame.metadata = fields.dictionary(QLatin1StringView("m"));
    frame.size = fields.integer(QLatin1StringView("z"));
    // A single wrong-typed key among all those read rejects the whole frame.
    if (!fields.valid())
        return std::nullopt;
    return frame;
}

QCborValue Fields::take(QLatin1StringView key, QCborValue::Type type)
{
    const QCborValue value = m_map.value(key);
    // An absent key yields an undefined value and reads as empty without marking the map invalid.
    if (value.isUndefined())
        return {};
    if (value.type() != type) {
        m_valid = false;
        return {};
    }
    return value;
}

QString Fields::text(QLatin1StringView key)
{
    return take(key, QCborValue::String).toString();
}

qint64 Fields::integer(QLatin1StringView key)
{
    return take(key, QCborValue::Integer).toInteger();
}

// Read without take: CBOR's false and true are two distinct value types, so a single type
// comparison could not accept both.
bool Fields::boolean(QLatin1StringView key)
{
    const QCborValue value = m_map.value(key);
    if (value.isUndefined())
        return false;
    if (!value.isBool()) {
        m_valid = false;
        return false;
    }
    return value.toBool();
}

QByteArray Fields::bytes(QLatin1StringView key)
{
    return take(key, QCborValue::ByteArray).toByteArray();
}

WatchDictionary Fields::dictionary(QLatin1StringView key)
{
    return take(key, QCborValue::Map).toMap().toVariantMap();
}

QStringList Fields::texts(QLatin1StringView key)
{
    QStringList texts;
    // An absent key gives an empty array and an empty list. Any non-string entry empties the whole
    // result and marks the map invalid.
    for (const QCborValue &value : take(key, QCborValue::Array).toArray()) {
        if (!value.isString()) {
            m_valid = false;
            return {};
        }
        texts << value.toString();
    }
    return texts;
}

} // namespace brevaro::watchcbor
