#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <map>
#include <type_traits>
#include <variant>
#include <vector>

namespace brevaro {

class JSONValue;

// Keys of a JSON object travel exactly as they stand, at any depth.
using JSONObject = std::map<QString, JSONValue>;
using JSONArray = std::vector<JSONValue>;

// The one free-form value of the records: any JSON value. Every number is a 64-bit float.
// Equal (and hashed) by case and payload.
class JSONValue
{
public:
    enum class Kind { string, number, boolean, array, object, null };

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(const QString &text) : m_value(std::in_place_index<0>, text) {}
    JSONValue(QString &&text) : m_value(std::in_place_index<0>, std::move(text)) {}
    JSONValue(const char *utf8) : m_value(std::in_place_index<0>, QString::fromUtf8(utf8)) {}
    JSONValue(double number) : m_value(std::in_place_index<1>, number) {}
    template <class Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
    JSONValue(Integer number) : m_value(std::in_place_index<1>, static_cast<double>(number))
    {
    }
    JSONValue(bool boolean) : m_value(std::in_place_index<2>, boolean) {}
    JSONValue(JSONArray array) : m_value(std::in_place_index<3>, std::move(array)) {}
    JSONValue(JSONObject object) : m_value(std::in_place_index<4>, std::move(object)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isString() const { return kind() == Kind::string; }
    bool isNumber() const { return kind() == Kind::number; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }
    bool isNull() const { return kind() == Kind::null; }

    // The payload when the value is of that case, otherwise the fallback (or an empty one).
    QString toString(const QString &fallback = {}) const;
    double toNumber(double fallback = 0) const;
    bool toBool(bool fallback = false) const;
    const JSONArray &toArray() const;
    const JSONObject &toObject() const;

    // Object member / array element; a null value when absent or of another case.
    const JSONValue &operator[](const QString &key) const;
    const JSONValue &operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    const JSONValue &operator[](qsizetype index) const;
    const JSONValue &operator[](int index) const { return (*this)[static_cast<qsizetype>(index)]; }
    bool contains(const QString &key) const;

    // The natural QML view: text, number, bool, QVariantList, QVariantMap, null.
    QVariant toVariant() const;
    static JSONValue fromVariant(const QVariant &value);

    friend bool operator==(const JSONValue &, const JSONValue &) = default;

private:
    // Alternatives in the order of Kind.
    std::variant<QString, double, bool, JSONArray, JSONObject, std::nullptr_t> m_value{std::in_place_index<5>, nullptr};
};

size_t qHash(const JSONValue &value, size_t seed = 0) noexcept;

} // namespace brevaro

template <>
struct std::hash<brevaro::JSONValue>
{
    std::size_t operator()(const brevaro::JSONValue &value) const noexcept { return brevaro::qHash(value); }
};
