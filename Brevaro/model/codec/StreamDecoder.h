#pragma once

#include "model/codec/Decoder.h"
#include "model/codec/KeyConversion.h"

#include <boost/mp11/algorithm.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <simdjson.h>
#include <string_view>

// Reading a body straight from the text into the described records, without a DOM. It takes
// only what the DOM path would read the same way: on anything else (an error of any kind, a
// duplicate key, a scalar body, a number the parser would round differently) it gives up, and
// the DOM path decides and names the error. So both paths accept and reject the same bodies.
namespace brevaro::json::detail::stream {

namespace sj = simdjson::ondemand;

// Thrown where the stream path leaves the decision to the DOM path.
struct GiveUp
{
};

[[noreturn]] void giveUp();

// The body copied into a padded buffer of the thread and the thread's parser; one per thread at a
// time (a nested decode gives up and uses the DOM path).
class StreamDocument
{
public:
    explicit StreamDocument(QByteArrayView bytes);
    ~StreamDocument();
    StreamDocument(const StreamDocument &) = delete;
    StreamDocument &operator=(const StreamDocument &) = delete;

    // The root array or object.
    sj::value root();
    // Gives up unless only white space follows the root value.
    void expectEnd();

private:
    sj::document m_document;
};

inline void check(simdjson::error_code error)
{
    if (error != simdjson::SUCCESS) [[unlikely]]
        giveUp();
}

// Nesting is counted here: the parser does not check it in release builds.
struct Depth
{
    explicit Depth(int &depth) : m_depth(depth)
    {
        if (++m_depth > static_cast<int>(ParsedJson::maxDepth)) [[unlikely]]
            giveUp();
    }
    ~Depth() { --m_depth; }
    Depth(const Depth &) = delete;
    Depth &operator=(const Depth &) = delete;

private:
    int &m_depth;
};

// The shared map read last in one decode, with its text: the samples of one source and device
// repeat their metadata, and an equal text then hands out the same tree.
struct LastSharedMap
{
    const void *type = nullptr; // the tag of the SharedMap type that `map` holds
    std::shared_ptr<const void> map;
    std::string_view text; // in the document's buffer, which outlives the decode
    int depth = 0; // where it was read: the depth limit then holds alike
};

struct Context
{
    KeyStyle style;
    std::size_t bodySize = 0;
    int depth = 0;
    LastSharedMap lastSharedMap;
};

JsonNumber readNumber(sj::value &value);
// The number read from its text (a raw token of the parser), exactly as the DOM path reads it.
JsonNumber exactNumber(std::string_view token);

// Texts of up to 19 characters (at most 19 digits) both parsers read as the nearest double; the
// stream parser misreads some longer ones, so those are read from their text. Zeros (-0 is the
// integer 0 to the DOM), subnormals (where the DOM keeps its parser's value on underflow) and
// magnitudes from 2^64 on (integers beyond 64 bits) go the DOM's own way too.
constexpr std::size_t maxStreamNumberLength = 19;

inline bool readsAlike(double number, std::string_view token)
{
    return token.size() <= maxStreamNumberLength && std::isnormal(number) && std::abs(number) < 18446744073709551616.0;
}

// A plain integer that fits 64 bits; false (the value left unread) for any other value.
inline bool tryReadInteger(sj::value &value, std::int64_t &number)
{
    return value.raw_json_token().size() <= maxStreamNumberLength && value.get_int64().get(number) == simdjson::SUCCESS;
}

// readNumber(value).toDouble(), without telling integers apart first; false (the value left
// unread) for a value that is no number. Integers read as doubles round the same way as the
// DOM's integer-to-double conversion.
inline bool tryReadDouble(sj::value &value, double &number)
{
    const std::string_view token = value.raw_json_token();
    if (value.get_double().get(number) != simdjson::SUCCESS)
        return false;
    if (!readsAlike(number, token)) [[unlikely]]
        number = exactNumber(token).toDouble();
    return true;
}

double readDouble(sj::value &value);
QString readString(sj::value &value);

// The last short text read into one field of one record type on this thread: lists of records
// repeat the same user, unit or source in every element, and those then share one QString.
class RepeatedText
{
public:
    QString read(sj::value &value);

private:
    std::string m_utf8;
    QString m_text;
    bool m_held = false;
};
Timestamp readTimestamp(sj::value &value);
JSONValue readJSONValue(sj::value &value, Context &context);
// Checks a value nothing reads as fully as the parser of the DOM path would.
void skipValue(sj::value &value, Context &context);

inline bool readBool(sj::value &value)
{
    bool result = false;
    check(value.get_bool().get(result));
    return result;
}

inline bool isNull(sj::value &value)
{
    bool null = false;
    check(value.is_null().get(null));
    return null;
}

inline std::string_view readKey(sj::field &field)
{
    std::string_view key;
    check(field.unescaped_key().get(key));
    return key;
}

// Calls fn(value) for each element of an array.
template <class Fn>
void forEachElement(sj::value &value, Context &context, Fn &&fn)
{
    sj::array array;
    check(value.get_array().get(array));
    const Depth depth(context.depth);
    for (auto item : array) {
        sj::value element;
        check(std::move(item).get(element));
        fn(element);
    }
}

// Calls fn(member) for each member of an object; fn reads the key first, then the value.
template <class Fn>
void forEachMember(sj::object &object, Context &context, Fn &&fn)
{
    const Depth depth(context.depth);
    for (auto item : object) {
        sj::field member;
        check(std::move(item).get(member));
        fn(member);
    }
}

template <class Fn>
void forEachMember(sj::value &value, Context &context, Fn &&fn)
{
    sj::object object;
    check(value.get_object().get(object));
    forEachMember(object, context, fn);
}

// The wire key of each field whose key the lookup of the DOM path maps back to it; tried from
// the field after the last one matched, since bodies mostly keep the declaration order.
template <class T>
class KeyTable
{
public:
    static const KeyTable &of(KeyStyle style)
    {
        static const KeyTable snakeCase(KeyStyle::snakeCase);
        static const KeyTable asDeclared(KeyStyle::asDeclared);
        return style == KeyStyle::snakeCase ? snakeCase : asDeclared;
    }

    // The index of the member's field, -1 for a key of no field.
    int find(sj::field &member, std::size_t next, KeyStyle style) const
    {
        // Compared as the key stands in the text first: table keys hold no escapes.
        const char *raw = reinterpret_cast<const char *>(member.key().raw());
        for (std::size_t step = 0; step < Info::size; ++step) {
            const std::size_t i = next + step < Info::size ? next + step : next + step - Info::size;
            if (m_keys[i].matches(raw))
                return static_cast<int>(i);
        }
        return fieldIndex<T>(readKey(member), style);
    }

private:
    using Info = RecordInfo<T>;

    // A wire key, up to 16 bytes compared as two words. The text after a key's start is at
    // least the parser's padding long, so loading 16 bytes there stays inside the buffer.
    struct WireKey
    {
        std::string text;
        std::array<std::uint64_t, 2> words{};
        std::array<std::uint64_t, 2> masks{};
        bool usable = false;

        bool matches(const char *raw) const
        {
            if (!usable)
                return false;
            if (text.size() > 16) {
                // Byte by byte: stops at the key's closing quote at the latest.
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (raw[i] != text[i])
                        return false;
                }
                return raw[text.size()] == '"';
            }
            std::uint64_t first = 0;
            std::uint64_t second = 0;
            std::memcpy(&first, raw, 8);
            std::memcpy(&second, raw + 8, 8);
            return (((first ^ words[0]) & masks[0]) | ((second ^ words[1]) & masks[1])) == 0 && raw[text.size()] == '"';
        }
    };
    static_assert(simdjson::SIMDJSON_PADDING >= 16);

    explicit KeyTable(KeyStyle style)
    {
        for (std::size_t i = 0; i < Info::size; ++i) {
            WireKey &key = m_keys[i];
            key.text = style == KeyStyle::snakeCase ? toSnakeCase(Info::keys[i]) : std::string(Info::keys[i]);
            key.usable = fieldIndex<T>(key.text, style) == static_cast<int>(i)
                && key.text.find_first_of("\\\"") == std::string::npos;
            char bytes[16] = {};
            char mask[16] = {};
            for (std::size_t b = 0; b < std::min<std::size_t>(16, key.text.size()); ++b) {
                bytes[b] = key.text[b];
                mask[b] = static_cast<char>(0xff);
            }
            std::memcpy(key.words.data(), bytes, 16);
            std::memcpy(key.masks.data(), mask, 16);
        }
    }

    std::array<WireKey, Info::size> m_keys;
};

template <class T>
void decodeValue(sj::value &value, Context &context, T &out);

// Lists of one type mostly repeat their length (tracks, pages of a history): room for as many
// elements as the last such list on this thread held saves growing element by element. Room
// that a shorter list leaves mostly unused is given back.
template <class List>
class ListSizeHint
{
public:
    static void reserve(List &list, const Context &context)
    {
        using Size = decltype(list.size());
        list.reserve(static_cast<Size>(std::min({last(), context.bodySize / 2, maxHintedElements})));
    }

    static void remember(List &list)
    {
        last() = static_cast<std::size_t>(list.size());
        if (static_cast<std::size_t>(list.capacity()) > 2 * static_cast<std::size_t>(list.size()) + 16) {
            if constexpr (std::is_same_v<List, std::vector<typename List::value_type>>)
                list.shrink_to_fit();
            else
                list.squeeze();
        }
    }

private:
    static constexpr std::size_t maxHintedElements = 1 << 16;

    static std::size_t &last()
    {
        thread_local std::size_t size = 0;
        return size;
    }
};

template <class List>
void decodeList(sj::value &value, Context &context, List &out)
{
    using Element = typename List::value_type;
    out.clear();
    ListSizeHint<List>::reserve(out, context);
    forEachElement(value, context, [&](sj::value &element) {
        if constexpr (std::is_same_v<Element, bool>) {
            out.push_back(readBool(element));
        } else {
            out.emplace_back();
            decodeValue(element, context, out.back());
        }
    });
    ListSizeHint<List>::remember(out);
}

template <class Map, class Object>
void decodeTextMap(Object &object, Context &context, Map &out)
{
    out.clear();
    forEachMember(object, context, [&](sj::field &member) {
        const auto [slot, added] = out.try_emplace(mapKeyText(readKey(member)));
        if (!added)
            giveUp(); // the DOM keeps the last of equal keys
        decodeValue(member.value(), context, slot->second);
    });
}

template <class Map>
inline constexpr char sharedMapTag = 0;

// A map whose text equals that of the shared map read last (same type, same depth) gets its
// tree; any other is read member by member as decodeTextMap reads it. Equal text at an equal
// depth reads alike, and the last map was read in full (giving up ends the whole decode). The
// text runs from the brace to the next token, white space after the map included.
template <class V>
void decodeSharedMap(sj::value &value, Context &context, SharedMap<QString, V> &out)
{
    using Map = SharedMap<QString, V>;
    sj::object object;
    check(value.get_object().get(object));
    std::string_view text;
    check(object.raw_json().get(text)); // skips the object; reset() below goes back into it
    LastSharedMap &last = context.lastSharedMap;
    if (last.type == &sharedMapTag<Map> && last.depth == context.depth && last.text == text) {
        out = *static_cast<const Map *>(last.map.get());
        return;
    }
    bool hasMembers = false;
    check(object.reset().get(hasMembers));
    decodeTextMap(object, context, out);
    last.type = &sharedMapTag<Map>;
    last.map = std::make_shared<const Map>(out);
    last.text = text;
    last.depth = context.depth;
}

template <class T>
void decodeRecord(sj::value &value, Context &context, T &out)
{
    using Info = RecordInfo<T>;
    const KeyTable<T> &keys = KeyTable<T>::of(context.style);
    std::array<bool, Info::size> found{};
    std::size_t next = 0;
    forEachMember(value, context, [&](sj::field &member) {
        const int index = keys.find(member, next, context.style);
        sj::value &fieldValue = member.value();
        if (index < 0) {
            skipValue(fieldValue, context);
            return;
        }
        if constexpr (Info::size > 0) {
            const auto i = static_cast<std::size_t>(index);
            if (found[i])
                giveUp(); // which of two equal keys counts is the DOM path's call
            found[i] = true;
            next = i + 1;
            boost::mp11::mp_with_index<Info::size>(i, [&](auto I) {
                using Member = boost::mp11::mp_at_c<Members<T>, I>;
                auto &field = out.*Member::pointer;
                using Field = std::remove_cvref_t<decltype(field)>;
                if constexpr (Info::defaulted[I]) {
                    if (isNull(fieldValue))
                        return; // keeps the member's default value
                }
                if constexpr (std::is_same_v<Field, QString> || std::is_same_v<Field, std::optional<QString>>) {
                    thread_local RepeatedText repeated;
                    if constexpr (IsOptional<Field>::value) {
                        if (isNull(fieldValue)) {
                            field.reset();
                            return;
                        }
                    }
                    field = repeated.read(fieldValue);
                } else {
                    decodeValue(fieldValue, context, field);
                }
            });
        }
    });
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Info::size>>([&](auto I) {
        if (found[I] || Info::defaulted[I])
            return;
        using Member = boost::mp11::mp_at_c<Members<T>, I>;
        auto &field = out.*Member::pointer;
        if constexpr (IsOptional<std::remove_cvref_t<decltype(field)>>::value)
            field.reset();
        else
            giveUp(); // a missing key: the DOM path names it
    });
}

template <class T>
void decodeValue(sj::value &value, Context &context, T &out)
{
    if constexpr (std::is_same_v<T, bool>) {
        out = readBool(value);
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>) {
            std::int64_t integer = 0;
            if (tryReadInteger(value, integer)) {
                if (integer < std::numeric_limits<T>::min() || integer > std::numeric_limits<T>::max())
                    giveUp();
                out = static_cast<T>(integer);
            } else {
                out = static_cast<T>(detail::readSigned(readNumber(value), nullptr, std::numeric_limits<T>::min(),
                                                        std::numeric_limits<T>::max()));
            }
        } else
            out = static_cast<T>(detail::readUnsigned(readNumber(value), nullptr, std::numeric_limits<T>::max()));
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(readDouble(value));
    } else if constexpr (std::is_same_v<T, QString>) {
        out = readString(value);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        out = readTimestamp(value);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        out = readJSONValue(value, context);
    } else if constexpr (IsOptional<T>::value) {
        if constexpr (std::is_floating_point_v<typename T::value_type>) {
            // Numbers are the common case: tried first, null only when no number is there.
            double number = 0;
            if (tryReadDouble(value, number))
                out = static_cast<typename T::value_type>(number);
            else if (isNull(value))
                out.reset();
            else
                giveUp();
        } else if (isNull(value)) {
            out.reset();
        } else {
            out.emplace();
            decodeValue(value, context, *out);
        }
    } else if constexpr (IsEmptyArrayIfNull<T>::value) {
        out.values.clear();
        if (!isNull(value))
            decodeList(value, context, out.values);
    } else if constexpr (IsList<T>::value) {
        decodeList(value, context, out);
    } else if constexpr (IsSharedTextMap<T>::value) {
        decodeSharedMap(value, context, out);
    } else if constexpr (IsTextMap<T>::value) {
        decodeTextMap(value, context, out);
    } else if constexpr (Record<T>) {
        decodeRecord(value, context, out);
    } else {
        static_assert(alwaysFalse<T>, "type not supported by the JSON codec");
    }
}

// The root is an array or an object (never null), and the parser's null test may not run on it.
template <class T>
void decodeRoot(sj::value &root, Context &context, T &out)
{
    if constexpr (IsOptional<T>::value) {
        out.emplace();
        decodeRoot(root, context, *out);
    } else if constexpr (IsEmptyArrayIfNull<T>::value) {
        decodeList(root, context, out.values);
    } else {
        decodeValue(root, context, out);
    }
}

// True with `out` read when the stream path takes the body; false leaves it to the DOM path.
template <class T>
bool tryDecode(QByteArrayView bytes, KeyStyle style, T &out)
{
    try {
        StreamDocument document(bytes);
        sj::value root = document.root();
        Context context{style, static_cast<std::size_t>(bytes.size())};
        decodeRoot(root, context, out);
        document.expectEnd();
        return true;
    } catch (const GiveUp &) {
        return false;
    } catch (const DecodingError &) {
        return false;
    }
}

} // namespace brevaro::json::detail::stream
