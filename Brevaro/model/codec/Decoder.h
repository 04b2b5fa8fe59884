/*
 * Turns a parsed boost::json value into any supported type. decodeValue picks its branch by the
 * target type at compile time; records go through decodeRecord, which maps each JSON key to a
 * field index and then fills the described fields in order. Lists and maps recurse into
 * decodeValue for each element, and each step links a PathNode onto the stack so that a failure
 * can name where it happened. Targets are written in place, so a decode that throws leaves its
 * target partly filled.
 */
#pragma once

#include "model/codec/JsonReader.h"
#include "model/codec/RecordInfo.h"

#include <limits>

// Reading a parsed body into any supported type, by the description of its records.
namespace brevaro::json::detail {

template <class T>
void decodeValue(const boost::json::value &value, const PathNode *path, KeyStyle style, T &out);

template <class T>
int fieldIndex(std::string_view wireKey, KeyStyle style)
{
    if (style == KeyStyle::asDeclared)
        return RecordInfo<T>::indexOfKey(wireKey);
    constexpr KeyIndexCache::Matcher match = [](std::string_view key) { return RecordInfo<T>::indexOfConvertedKey(key); };
    // A key without "_" converts to itself; only the others pay for conversion (cached per thread).
    if (wireKey.find('_') == std::string_view::npos)
        return match(wireKey);
    // One cache per thread and per record type T, since each instantiation of fieldIndex has its
    // own thread_local.
    thread_local KeyIndexCache cache;
    return cache.lookup(wireKey, match);
}

template <class T>
void decodeRecord(const boost::json::value &value, const PathNode *path, KeyStyle style, T &out)
{
    using Info = RecordInfo<T>;
    const boost::json::object &object = readObject(value, path);
    // Match every JSON key once; the first key that matches a field wins, unknown keys are ignored.
    std::array<const boost::json::value *, Info::size> found{};
    for (const boost::json::key_value_pair &member : object) {
        const int index = fieldIndex<T>(member.key(), style);
        // With {"x":1,"x":2} the field x takes 1; the later duplicate is skipped.
        if (index >= 0 && !found[static_cast<std::size_t>(index)])
            found[static_cast<std::size_t>(index)] = &member.value();
    }
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Info::size>>([&](auto I) {
        using Member = boost::mp11::mp_at_c<Members<T>, I>;
        auto &field = out.*Member::pointer;
        using Field = std::remove_cvref_t<decltype(field)>;
        const boost::json::value *fieldValue = found[I];
        // A key present with the value null counts as missing, so a defaulted field keeps its
        // default and an optional becomes nullopt.
        const bool missing = !fieldValue || fieldValue->is_null();
        if (missing && Info::defaulted[I])
            return; // keeps the member's default value
        if constexpr (IsOptional<Field>::value) {
            if (missing) {
                field.reset();
                return;
            }
        } else if (!fieldValue) {
            // Only an absent key throws here; an explicit null for a required field goes on to
            // decodeValue, and the reader for the field's type decides what happens.
            failKeyNotFound(path, Info::keys[I]);
        }
        // Links to the parent path and lives only for this call, so the chain never outlives the
        // stack frames that build it.
        const PathNode node{path, Info::keys[I]};
        decodeValue(*fieldValue, &node, style, field);
    });
}

template <class List>
void decodeList(const boost::json::array &array, const PathNode *path, KeyStyle style, List &out)
{
    using Element = typename List::value_type;
    // Cleared first, so a reused list keeps none of its old elements.
    out.clear();
    out.reserve(static_cast<decltype(out.size())>(array.size()));
    qsizetype index = 0;
    for (const boost::json::value &element : array) {
        const PathNode node{path, {}, nullptr, index++};
        // A bool is pushed by value, since std::vector<bool>::back() yields a proxy that cannot
        // bind to decodeValue's bool&.
        if constexpr (std::is_same_v<Element, bool>) {
            out.push_back(readBool(element, &node));
        } else {
            // The element starts default-constructed, so a nested record begins at its defaults
            // before it is filled.
            out.emplace_back();
            decodeValue(element, &node, style, out.back());
        }
    }
}

template <class T>
void decodeValue(const boost::json::value &value, const PathNode *path, KeyStyle style, T &out)
{
    if constexpr (std::is_same_v<T, bool>) {
        out = readBool(value, path);
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>)
            out = static_cast<T>(readSigned(value, path, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            out = static_cast<T>(readUnsigned(value, path, std::numeric_limits<T>::max()));
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(readDouble(value, path));
    } else if constexpr (std::is_same_v<T, QString>) {
        out = readString(value, path);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        out = readTimestamp(value, path);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        out = readJSONValue(value); // null is a value of its own here
    } else if constexpr (IsOptional<T>::value) {
        if (value.is_null()) {
            out.reset();
        } else {
            // emplace() rebuilds the contained value, so nothing of an earlier value carries over.
            out.emplace();
            decodeValue(value, path, style, *out);
        }
    } else if constexpr (IsEmptyArrayIfNull<T>::value) {
        // Null and an empty array both leave no elements.
        out.values.clear();
        if (!value.is_null())
            decodeList(readArray(value, path), path, style, out.values);
    } else if constexpr (IsList<T>::value) {
        decodeList(readArray(value, path), path, style, out);
    } else if constexpr (IsTextMap<T>::value) {
        // Map keys are data, never converted.
        out.clear();
        for (const boost::json::key_value_pair &member : readObject(value, path)) {
            const PathNode node{path, member.key()};
            // operator[] creates the slot or finds an existing one, so a repeated map key is
            // decoded again into the same entry, unlike record fields, where the first key wins.
            auto &slot = out[mapKeyText(member.key())];
            decodeValue(member.value(), &node, style, slot);
        }
    } else if constexpr (Record<T>) {
        decodeRecord(value, path, style, out);
    } else {
        static_assert(alwaysFalse<T>, "type not supported by the JSON codec");
    }
}

} // namespace brevaro::json::detail
