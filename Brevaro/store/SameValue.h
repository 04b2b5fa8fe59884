#pragma once

#include "model/codec/RecordInfo.h"

#include <QSet>

#include <boost/mp11/algorithm.hpp>

#include <concepts>

// Whether two published values are the same, for any type the record descriptions cover: a change
// signal fires only when something really changed.
namespace brevaro {

template <class T>
bool sameValue(const T &a, const T &b)
{
    using namespace json::detail;
    if constexpr (std::equality_comparable<T> && !IsOptional<T>::value && !IsList<T>::value
                  && !IsTextMap<T>::value) {
        return a == b;
    } else if constexpr (IsOptional<T>::value) {
        return a.has_value() == b.has_value() && (!a || sameValue(*a, *b));
    } else if constexpr (IsEmptyArrayIfNull<T>::value) {
        return sameValue(a.values, b.values);
    } else if constexpr (IsList<T>::value) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < std::size_t(a.size()); ++i) {
            if (!sameValue(a[i], b[i]))
                return false;
        }
        return true;
    } else if constexpr (IsTextMap<T>::value) {
        if (a.size() != b.size())
            return false;
        for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
            if (left->first != right->first || !sameValue(left->second, right->second))
                return false;
        }
        return true;
    } else if constexpr (Record<T>) {
        bool same = true;
        boost::mp11::mp_for_each<Members<T>>([&](auto member) {
            same = same && sameValue(a.*decltype(member)::pointer, b.*decltype(member)::pointer);
        });
        return same;
    } else {
        static_assert(alwaysFalse<T>, "type has no notion of sameness");
    }
}

} // namespace brevaro
