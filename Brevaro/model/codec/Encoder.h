#pragma once

#include "model/codec/JsonWriter.h"
#include "model/codec/KeyConversion.h"
#include "model/codec/RecordInfo.h"

#include <string>

// Writing any supported type as JSON text, straight from the description of its records.
namespace brevaro::json::detail {

template <class T>
void encodeValue(JsonBuffer &out, const T &value, const PathNode *path, KeyStyle style);

// ",\"wire_key\":" for each field, built once per record type and key style.
template <class T>
const std::array<std::string, RecordInfo<T>::size> &keyPrefixes(KeyStyle style)
{
    using Info = RecordInfo<T>;
    const auto build = [](bool snake) {
        std::array<std::string, Info::size> prefixes;
        for (std::size_t i = 0; i < Info::size; ++i) {
            JsonBuffer prefix;
            prefix.put(',');
            writeUtf8String(prefix, snake ? toSnakeCase(Info::keys[i]) : std::string(Info::keys[i]));
            prefix.put(':');
            prefixes[i] = std::string(prefix.text());
        }
        return prefixes;
    };
    static const auto snakeCase = build(true);
    static const auto asDeclared = build(false);
    return style == KeyStyle::snakeCase ? snakeCase : asDeclared;
}

template <class T>
void encodeRecord(JsonBuffer &out, const T &value, const PathNode *path, KeyStyle style)
{
    using Info = RecordInfo<T>;
    [[maybe_unused]] const auto &prefixes = keyPrefixes<T>(style);
    out.put('{');
    [[maybe_unused]] bool first = true;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Info::size>>([&](auto I) {
        using Member = boost::mp11::mp_at_c<Members<T>, I>;
        const auto &field = value.*Member::pointer;
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (IsOptional<Field>::value) {
            if (!field.has_value() && !Info::nullWhenAbsent[I])
                return; // absent optional fields are left out
        }
        const std::string &prefix = prefixes[I];
        const std::size_t comma = first ? 1 : 0; // the first field goes without its comma
        out.append(std::string_view(prefix.data() + comma, prefix.size() - comma));
        first = false;
        const PathNode node{path, Info::keys[I]};
        encodeValue(out, field, &node, style);
    });
    out.put('}');
}

// Records that share one map (the samples of one source and device) copy the text written for the
// tree last time on this thread instead of writing its entries again. The copy kept here holds the
// tree, so its address cannot come back for another map, and any change to it copies it first.
template <class V>
void encodeSharedMap(JsonBuffer &out, const SharedMap<QString, V> &value, const PathNode *path, KeyStyle style)
{
    struct Last
    {
        SharedMap<QString, V> map;
        KeyStyle style = KeyStyle::snakeCase;
        std::string text;
    };
    thread_local Last last;
    if (!value.empty() && last.style == style && last.map.sharesWith(value)) {
        out.append(last.text);
        return;
    }
    const std::size_t start = out.text().size();
    encodeValue(out, value.map(), path, style);
    if (value.empty())
        return;
    last.map = value;
    last.style = style;
    last.text.assign(out.text().substr(start));
}

template <class T>
void encodeValue(JsonBuffer &out, const T &value, const PathNode *path, KeyStyle style)
{
    if constexpr (std::is_same_v<T, bool>) {
        out.append(value ? "true" : "false");
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>)
            writeSigned(out, value);
        else
            writeUnsigned(out, value);
    } else if constexpr (std::is_floating_point_v<T>) {
        writeDouble(out, static_cast<double>(value), path);
    } else if constexpr (std::is_same_v<T, QString>) {
        writeString(out, value);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        writeTimestamp(out, value);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        writeJSONValue(out, value, path);
    } else if constexpr (IsOptional<T>::value) {
        if (value.has_value())
            encodeValue(out, *value, path, style);
        else
            out.append("null");
    } else if constexpr (IsEmptyArrayIfNull<T>::value) {
        static_assert(alwaysFalse<T>, "EmptyArrayIfNull is only decoded");
    } else if constexpr (IsList<T>::value) {
        out.put('[');
        qsizetype index = 0;
        for (const auto &element : value) {
            if (index > 0)
                out.put(',');
            const PathNode node{path, {}, nullptr, index++};
            encodeValue(out, static_cast<const typename T::value_type &>(element), &node, style);
        }
        out.put(']');
    } else if constexpr (IsSharedTextMap<T>::value) {
        encodeSharedMap(out, value, path, style);
    } else if constexpr (IsTextMap<T>::value) {
        out.put('{');
        bool first = true;
        for (const auto &[key, element] : value) {
            if (!first)
                out.put(',');
            first = false;
            writeString(out, key); // map keys are data, never converted
            out.put(':');
            const PathNode node{path, {}, &key, -1};
            encodeValue(out, element, &node, style);
        }
        out.put('}');
    } else if constexpr (Record<T>) {
        encodeRecord(out, value, path, style);
    } else {
        static_assert(alwaysFalse<T>, "type not supported by the JSON codec");
    }
}

} // namespace brevaro::json::detail
