/*
 * Implements JSONValue's read side and its conversions. Lookups return references to static null
 * and empty sentinels, so chained paths like v["a"]["b"][0] end in null rather than failing when a
 * step is missing or of another kind. toVariant and fromVariant convert recursively to and from
 * QVariant trees. qHash folds the kind and the payload recursively, so values that operator==
 * treats as equal by case and payload hash alike.
 */
#include "model/JSONValue.h"

#include <QVariantList>
#include <QVariantMap>

namespace brevaro {

namespace {
// File-scope sentinels live for the whole program, so references returned from them stay valid.
const JSONValue nullValue;
const JSONArray emptyArray;
const JSONObject emptyObject;
} // namespace

QString JSONValue::toString(const QString &fallback) const
{
    // The std::get indices follow the variant's alternative order, which mirrors Kind.
    return isString() ? std::get<0>(m_value) : fallback;
}

double JSONValue::toNumber(double fallback) const
{
    return isNumber() ? std::get<1>(m_value) : fallback;
}

bool JSONValue::toBool(bool fallback) const
{
    return isBool() ? std::get<2>(m_value) : fallback;
}

const JSONArray &JSONValue::toArray() const
{
    return isArray() ? std::get<3>(m_value) : emptyArray;
}

const JSONObject &JSONValue::toObject() const
{
    return isObject() ? std::get<4>(m_value) : emptyObject;
}

const JSONValue &JSONValue::operator[](const QString &key) const
{
    const JSONObject &object = toObject();
    const auto it = object.find(key);
    return it == object.end() ? nullValue : it->second;
}

const JSONValue &JSONValue::operator[](qsizetype index) const
{
    const JSONArray &array = toArray();
    // A negative or past-the-end index gives the null sentinel.
    return index >= 0 && static_cast<std::size_t>(index) < array.size() ? array[static_cast<std::size_t>(index)] : nullValue;
}

bool JSONValue::contains(const QString &key) const
{
    return toObject().contains(key);
}

QVariant JSONValue::toVariant() const
{
    switch (kind()) {
    case Kind::string:
        return std::get<0>(m_value);
    case Kind::number:
        return std::get<1>(m_value);
    case Kind::boolean:
        return std::get<2>(m_value);
    case Kind::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(std::get<3>(m_value).size()));
        for (const JSONValue &element : std::get<3>(m_value))
            list.append(element.toVariant());
        return list;
    }
    case Kind::object: {
        QVariantMap map;
        for (const auto &[key, element] : std::get<4>(m_value))
            map.insert(key, element.toVariant());
        return map;
    }
    case Kind::null:
        break;
    }
    // Null maps to a QVariant holding nullptr, not to an invalid QVariant.
    return QVariant::fromValue(nullptr);
}

JSONValue JSONValue::fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QVariantList:
    // A QStringList becomes an array of strings via toList.
    case QMetaType::QStringList: {
        JSONArray array;
        for (const QVariant &element : value.toList())
            array.push_back(fromVariant(element));
        return array;
    }
    case QMetaType::QVariantMap:
    // A QVariantHash goes through toMap, and the std::map then orders its keys.
    case QMetaType::QVariantHash: {
        JSONObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.emplace(it.key(), fromVariant(it.value()));
        return object;
    }
    default:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        // Every integer type becomes a double, so 64-bit integers above 2^53 lose precision.
        return value.toDouble();
    default:
        break;
    }
    // Any other type falls back to its string form, and types QVariant cannot convert give an
    // empty string.
    return value.toString();
}

size_t qHash(const JSONValue &value, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // The kind is mixed in first, so the text "1" and the number 1 start from different seeds.
    seed = combine(seed, static_cast<int>(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return combine(seed, value.toString());
    case JSONValue::Kind::number:
        return combine(seed, value.toNumber());
    case JSONValue::Kind::boolean:
        return combine(seed, value.toBool());
    case JSONValue::Kind::array:
        for (const JSONValue &element : value.toArray())
            seed = combine(seed, qHash(element, 0));
        return seed;
    case JSONValue::Kind::object:
        for (const auto &[key, element] : value.toObject()) {
            seed = combine(seed, key);
            seed = combine(seed, qHash(element, 0));
        }
        return seed;
    case JSONValue::Kind::null:
        break;
    }
    return seed;
}

} // namespace brevaro
