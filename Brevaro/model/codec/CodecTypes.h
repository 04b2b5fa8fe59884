#pragma once

#include <boost/describe/class.hpp>

#include <vector>

namespace brevaro::json {

enum class KeyStyle {
    snakeCase,  // field keys converted to snake case on writing and from it on reading
    asDeclared, // keys exactly as the field names (or declared keys) stand
};

// The body {} of writes that send no data.
struct EmptyBody
{
};
BOOST_DESCRIBE_STRUCT(EmptyBody, (), ())

// A whole answer that is a list, where JSON null means the empty list. Only decoded.
template <class Element>
struct EmptyArrayIfNull
{
    std::vector<Element> values;
};

} // namespace brevaro::json
