#pragma once

#include "model/JSONValue.h"
#include "model/SharedMap.h"
#include "model/Timestamp.h"
#include "model/codec/CodecTypes.h"
#include "model/codec/KeyConversion.h"
#include "model/codec/RecordRules.h"

#include <QList>
#include <QString>

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// What the codec knows of a type: its coding category and, for a described record, its field
// table (names, keys, and the rules the record declares beside its description).
namespace brevaro::json::detail {

template <class T>
struct IsOptional : std::false_type
{
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

template <class T>
struct IsList : std::false_type
{
};
template <class T>
struct IsList<std::vector<T>> : std::true_type
{
};
template <class T>
struct IsList<QList<T>> : std::true_type
{
};

template <class T>
struct IsTextMap : std::false_type
{
};
template <class T>
struct IsTextMap<std::map<QString, T>> : std::true_type
{
};
template <class T>
struct IsTextMap<SharedMap<QString, T>> : std::true_type
{
};

template <class T>
struct IsSharedTextMap : std::false_type
{
};
template <class T>
struct IsSharedTextMap<SharedMap<QString, T>> : std::true_type
{
};

template <class T>
struct IsEmptyArrayIfNull : std::false_type
{
};
template <class T>
struct IsEmptyArrayIfNull<EmptyArrayIfNull<T>> : std::true_type
{
};

template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <class T>
concept Record = boost::describe::has_describe_members<T>::value;

template <class T>
using Members = boost::describe::describe_members<T, boost::describe::mod_public | boost::describe::mod_inherited>;

template <class T>
concept HasDeclaredKeys = requires { RecordRules<T>::declaredKeys; };
template <class T>
concept HasDefaultedFields = requires { RecordRules<T>::defaultedFields; };
template <class T>
concept HasNullWhenAbsent = requires { RecordRules<T>::nullWhenAbsent; };

template <class>
inline constexpr bool alwaysFalse = false;

template <class T>
struct RecordInfo
{
    static constexpr std::size_t size = boost::mp11::mp_size<Members<T>>::value;
    using Texts = std::array<std::string_view, size>;
    using Flags = std::array<bool, size>;

    static constexpr Texts names = [] {
        Texts result{};
        std::size_t i = 0;
        boost::mp11::mp_for_each<Members<T>>([&](auto member) { result[i++] = decltype(member)::name; });
        return result;
    }();

    static constexpr int indexOf(const Texts &texts, std::string_view text)
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (texts[i] == text)
                return static_cast<int>(i);
        }
        return -1;
    }

    template <class List>
    static constexpr bool allNameFields(const List &fields)
    {
        for (const auto &field : fields) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, DeclaredKey>) {
                if (indexOf(names, field.field) < 0)
                    return false;
            } else if (indexOf(names, field) < 0) {
                return false;
            }
        }
        return true;
    }

    static constexpr bool rulesValid = [] {
        bool valid = true;
        if constexpr (HasDeclaredKeys<T>)
            valid = valid && allNameFields(RecordRules<T>::declaredKeys);
        if constexpr (HasDefaultedFields<T>)
            valid = valid && allNameFields(RecordRules<T>::defaultedFields);
        if constexpr (HasNullWhenAbsent<T>)
            valid = valid && allNameFields(RecordRules<T>::nullWhenAbsent);
        return valid;
    }();
    static_assert(rulesValid, "RecordRules names a field that the record does not describe");

    // The key text of each field: its declared key, else its name.
    static constexpr Texts keys = [] {
        Texts result = names;
        if constexpr (HasDeclaredKeys<T>) {
            for (const DeclaredKey &declared : RecordRules<T>::declaredKeys)
                result[static_cast<std::size_t>(indexOf(names, declared.field))] = declared.key;
        }
        return result;
    }();

    template <class List>
    static constexpr Flags flagsFor(const List &fields)
    {
        Flags result{};
        for (std::string_view field : fields)
            result[static_cast<std::size_t>(indexOf(names, field))] = true;
        return result;
    }

    static constexpr Flags defaulted = [] {
        if constexpr (HasDefaultedFields<T>)
            return flagsFor(RecordRules<T>::defaultedFields);
        else
            return Flags{};
    }();

    static constexpr Flags nullWhenAbsent = [] {
        if constexpr (HasNullWhenAbsent<T>)
            return flagsFor(RecordRules<T>::nullWhenAbsent);
        else
            return Flags{};
    }();

    // The field whose key text is exactly `key` (keys as declared).
    static int indexOfKey(std::string_view key) { return indexOf(keys, key); }

    // The field a JSON key converted from snake case stands for: its key text as it stands, or
    // what reading makes of the key that writing gives the field. So every field reads back what
    // was written for it, also a name with capitals in a row (deviceID is written device_id, read
    // as deviceId) and a declared key holding "_" (friend_ids, read as friendIds).
    static int indexOfConvertedKey(std::string_view key)
    {
        if (const int index = indexOfKey(key); index >= 0)
            return index;
        static const std::array<std::string, size> writtenKeys = [] {
            std::array<std::string, size> result;
            for (std::size_t i = 0; i < size; ++i)
                result[i] = fromSnakeCase(toSnakeCase(keys[i]));
            return result;
        }();
        for (std::size_t i = 0; i < size; ++i) {
            if (writtenKeys[i] == key)
                return static_cast<int>(i);
        }
        return -1;
    }
};

} // namespace brevaro::json::detail
