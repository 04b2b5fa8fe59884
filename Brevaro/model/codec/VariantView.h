/*
 * Turns any supported value into a QVariant for QML with one compile-time dispatch on its type.
 * Optionals, wrappers, lists and text maps recurse into their contents. Records are walked field
 * by field through `Members<T>`, with each field's name as its key. A type that matches no branch
 * stops the build at the final `static_assert`.
 */
#pragma once

#include "model/Iso8601.h"
#include "model/codec/RecordInfo.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The QML view of any supported type, from the same description as its JSON form.
namespace brevaro::json::detail {

template <class T>
QVariant variantOf(const T &value)
{
    if constexpr (std::is_arithmetic_v<T>) {
        return QVariant::fromValue(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        return toQDateTime(value);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return value.toVariant();
    } else if constexpr (IsOptional<T>::value) {
        // An empty optional becomes an invalid QVariant, not a null inside the map.
        return value.has_value() ? variantOf(*value) : QVariant();
    } else if constexpr (IsEmptyArrayIfNull<T>::value) {
        // Views only the wrapped `values` member, so the wrapper adds no level of nesting.
        return variantOf(value.values);
    } else if constexpr (IsList<T>::value) {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const auto &element : value)
            list.append(variantOf(static_cast<const typename T::value_type &>(element)));
        return list;
    } else if constexpr (IsTextMap<T>::value) {
        QVariantMap map;
        for (const auto &[key, element] : value)
            map.insert(key, variantOf(element));
        return map;
    } else if constexpr (Record<T>) {
        QVariantMap map;
        // Fields are inserted in `Members<T>` order; a repeated name would overwrite the earlier
        // value.
        boost::mp11::mp_for_each<Members<T>>([&](auto member) {
            using Member = decltype(member);
            map.insert(QString::fromLatin1(Member::name), variantOf(value.*Member::pointer));
        });
        return map;
    } else {
        // `alwaysFalse<T>` depends on T, so this fires only when this branch is instantiated.
        static_assert(alwaysFalse<T>, "type not supported by the QML view");
    }
}

} // namespace brevaro::json::detail

namespace brevaro::json {

// QVariantMap keyed by field names, lists as QVariantList, absent optionals invalid,
// timestamps as QDateTime (UTC).
template <class T>
QVariant toVariant(const T &value)
{
    return detail::variantOf(value);
}

} // namespace brevaro::json
