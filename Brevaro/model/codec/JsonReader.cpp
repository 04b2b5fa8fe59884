/*
 * Parses a response body into a Boost.JSON DOM and reads typed leaf values from it, throwing a
 * DecodingError with the value's coding path when a read fails. ParsedJson borrows a per-thread
 * memory block through ArenaLease, builds a monotonic resource over it, and runs basic_parser with
 * ExactNumberHandler, which re-reads every double from its text with from_chars. The read
 * functions check the DOM kind, and the fail functions rebuild a CodingPath from the PathNode
 * chain. parseJsonNumber sorts standalone number text into the same signed, unsigned and real
 * kinds. mapKeyText and KeyIndexCache store key conversions per thread, with fixed size caps.
 */
#include "model/codec/JsonReader.h"

#include "model/Iso8601.h"
#include "model/codec/KeyConversion.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace brevaro::json::detail {

namespace bj = boost::json;

// Walks from the leaf up through parent and prepends each step, so the result runs from root to
// leaf. A null node gives the empty root path. An index of zero or more is an array position;
// otherwise the field name comes from textKey if it is set, else from the UTF-8 key.
CodingPath toCodingPath(const PathNode *node)
{
    CodingPath path;
    for (; node; node = node->parent) {
        if (node->index >= 0)
            path.prepend(CodingKey::position(node->index));
        else
            path.prepend(CodingKey::field(node->textKey ? *node->textKey : keyText(node->key)));
    }
    return path;
}

namespace {

// `position`: the bytes read before the parser stopped.
QString parseFailureText(const bj::error_code &error, QByteArrayView bytes, std::size_t position)
{
    // Checked before the error code, so a body of only whitespace gets its own message whatever
    // the parser reported.
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("Die Antwort ist leer.");
    if (error == bj::error::too_deep)
        return QStringLiteral("Die Antwort ist zu tief verschachtelt.");
    if (error == bj::error::exponent_overflow)
        return QStringLiteral("Die Antwort enthält eine zu große Zahl.");
    // The UTF-8 check covers the whole body and runs only for syntax errors.
    if (error == bj::error::syntax && !QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8())
        return QStringLiteral("Die Antwort ist kein gültiges UTF-8.");
    if (error == bj::error::incomplete)
        return QStringLiteral("Die Antwort endet mitten im JSON.");
    // position + 1 gives a one-based byte number: a stop after 10 bytes reports byte 11.
    if (error == bj::error::extra_data)
        return QStringLiteral("Nach dem JSON folgen weitere Zeichen (ab Byte %1).").arg(position + 1);
    return QStringLiteral("Die Antwort ist kein gültiges JSON (Fehler bei Byte %1).").arg(position + 1);
}

// Builds the DOM like Boost.JSON's own parser, but reads every fractional number from its
// text exactly (round-trip correct, as the server wrote it); Boost's fast path may be one unit
// in the last place off. A number beyond the range of a double is no valid body.
class ExactNumberHandler
{
public:
    // basic_parser reads these limits from the handler type; they equal the capacities of Boost's
    // own containers.
    static constexpr std::size_t max_object_size = bj::object::max_size();
    static constexpr std::size_t max_array_size = bj::array::max_size();
    static constexpr std::size_t max_key_size = bj::string::max_size();
    static constexpr std::size_t max_string_size = bj::string::max_size();

    // Public so that parseBody can point it at the arena and release the finished root from it.
    bj::value_stack stack;

    // The stack starts with default storage; parseBody resets it to the arena before parsing.
    ExactNumberHandler(unsigned char *buffer, std::size_t size) : stack({}, buffer, size) {}

    bool on_document_begin(bj::error_code &) { return true; }
    bool on_document_end(bj::error_code &) { return true; }
    bool on_object_begin(bj::error_code &) { return true; }
    // n is the member count; push_object takes the n key/value pairs pushed since the object
    // began.
    bool on_object_end(std::size_t n, bj::error_code &)
    {
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(bj::error_code &) { return true; }
    bool on_array_end(std::size_t n, bj::error_code &)
    {
        stack.push_array(n);
        return true;
    }
    // A key that arrives in pieces is collected as chars and completed by on_key.
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code &)
    {
        stack.push_chars(s);
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code &)
    {
        stack.push_key(s);
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code &)
    {
        stack.push_chars(s);
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code &)
    {
        stack.push_string(s);
        return true;
    }
    // When a number arrives in pieces, the earlier pieces are kept in m_number and the last call
    // supplies the rest.
    bool on_number_part(bj::string_view s, bj::error_code &)
    {
        m_number.append(s.data(), s.size());
        return true;
    }
    // Integers keep the parser's value. m_number is cleared so that pieces of this number cannot
    // prefix the next one.
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code &)
    {
        m_number.clear();
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code &)
    {
        m_number.clear();
        stack.push_uint64(u);
        return true;
    }
    // Joins any stored pieces with s and parses the full text with from_chars. If that succeeds,
    // its result replaces d. If from_chars fails and d is not finite (for example 1e400 read as
    // infinity), the body is refused with exponent_overflow. Any other failure keeps d.
    bool on_double(double d, bj::string_view s, bj::error_code &ec)
    {
        std::string_view text(s.data(), s.size());
        if (!m_number.empty()) {
            m_number.append(s.data(), s.size());
            text = m_number;
        }
        double exact = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), exact);
        // Cleared only after from_chars, because text may view m_number.
        m_number.clear();
        if (result.ec == std::errc()) {
            d = exact;
        } else if (!std::isfinite(d)) {
            ec = bj::error::exponent_overflow;
            return false;
        } // an underflow keeps Boost's value: zero or the nearest subnormal
        stack.push_double(d);
        return true;
    }
    bool on_bool(bool b, bj::error_code &)
    {
        stack.push_bool(b);
        return true;
    }
    bool on_null(bj::error_code &)
    {
        stack.push_null();
        return true;
    }
    // Part of the handler interface basic_parser requires; comments add nothing to the DOM.
    bool on_comment_part(bj::string_view, bj::error_code &) { return true; }
    bool on_comment(bj::string_view, bj::error_code &) { return true; }

private:
    // Text of a number split across calls; it is empty between numbers.
    std::string m_number;
};

// A single write_some with more set to false parses the whole body. The DOM is allocated in
// resource, so the resource must outlive the returned value.
bj::value parseBody(QByteArrayView bytes, bj::monotonic_resource &resource)
{
    bj::parse_options options;
    // Nesting deeper than this makes the parser fail with too_deep.
    options.max_depth = ParsedJson::maxDepth;
    unsigned char stackBuffer[4096];
    bj::basic_parser<ExactNumberHandler> parser(options, stackBuffer, sizeof stackBuffer);
    parser.handler().stack.reset(bj::storage_ptr(&resource));
    bj::error_code error;
    const auto size = static_cast<std::size_t>(bytes.size());
    const std::size_t consumed = parser.write_some(false, bytes.data(), size, error);
    // write_some stops after one complete value, so unread bytes with no error mean trailing data
    // after the JSON.
    if (!error && consumed < size)
        error = bj::error::extra_data;
    // Parse failures are reported at the root, since no path exists yet.
    if (error)
        failDataCorrupted(nullptr, parseFailureText(error, bytes, consumed));
    return parser.handler().stack.release();
}

// German kind names for type mismatch messages, in the same wording as the expected names the
// readers pass.
const char *kindName(const bj::value &value)
{
    switch (value.kind()) {
    case bj::kind::null:
        return "null";
    case bj::kind::bool_:
        return "Wahrheitswert";
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_:
        return "Zahl";
    case bj::kind::string:
        return "Text";
    case bj::kind::array:
        return "Liste";
    case bj::kind::object:
        return "Objekt";
    }
    return "?";
}

// Every kind other than the two integer kinds is read as a double, so callers check first that the
// value is a number.
JsonNumber numberOf(const bj::value &value)
{
    JsonNumber number;
    switch (value.kind()) {
    case bj::kind::int64:
        number.signedValue = value.get_int64();
        break;
    case bj::kind::uint64:
        number.kind = JsonNumber::Kind::unsignedInteger;
        number.unsignedValue = value.get_uint64();
        break;
    default:
        number.kind = JsonNumber::Kind::real;
        number.realValue = value.get_double();
        break;
    }
    return number;
}

QString numberText(const JsonNumber &number)
{
    // 40 bytes hold any 64-bit integer with its sign and the shortest round-trip form of any
    // double.
    char buffer[40];
    std::to_chars_result result{};
    switch (number.kind) {
    case JsonNumber::Kind::signedInteger:
        result = std::to_chars(buffer, buffer + sizeof buffer, number.signedValue);
        break;
    case JsonNumber::Kind::unsignedInteger:
        result = std::to_chars(buffer, buffer + sizeof buffer, number.unsignedValue);
        break;
    case JsonNumber::Kind::real:
        result = std::to_chars(buffer, buffer + sizeof buffer, number.realValue);
        break;
    }
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

[[noreturn]] void failNumberRange(const JsonNumber &number, const PathNode *path)
{
    failDataCorrupted(path, QStringLiteral("Die Zahl %1 passt nicht in den ganzzahligen Wertebereich des Feldes.")
                                .arg(numberText(number)));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Limits for parseJsonNumber; the exponent is capped at maxExponent + 1 as it is read, so it
// cannot overflow.
constexpr std::uint64_t maxExponent = 99999;
constexpr std::size_t maxNumberLength = 99999;

} // namespace

namespace {

// One block per thread, reused by successive ParsedJson objects. inUse marks a lease held by a
// live document, so a second document alive at the same time on this thread parses into the heap.
struct ThreadArena
{
    std::unique_ptr<unsigned char[]> block;
    std::size_t size = 0;
    bool inUse = false;
};
thread_local ThreadArena threadArena;

// A DOM takes about twice the text; beyond the cap, bodies use the heap as they come.
constexpr std::size_t arenaPerByte = 2;
// For example, a 10 KB body wants 20 KB and gets 64 KB; a 20 MB body wants 40 MB and gets 16 MB.
constexpr std::size_t minArena = 64 * 1024;
constexpr std::size_t maxArena = 16 * 1024 * 1024;

} // namespace

// If the block is taken, m_block stays null and m_size keeps bodySize as the first heap block
// size. Otherwise the block is replaced only when it is smaller than wanted, so it never shrinks,
// and the lease takes the whole block, which may be larger than wanted.
ParsedJson::ArenaLease::ArenaLease(std::size_t bodySize)
{
    ThreadArena &arena = threadArena;
    m_size = bodySize;
    if (arena.inUse)
        return;
    const std::size_t wanted = std::clamp(bodySize * arenaPerByte, minArena, maxArena);
    if (arena.size < wanted) {
        arena.block.reset(new unsigned char[wanted]);
        arena.size = wanted;
    }
    arena.inUse = true;
    m_block = arena.block.get();
    m_size = arena.size;
}

// Only the lease that took the block releases it.
ParsedJson::ArenaLease::~ArenaLease()
{
    if (m_block)
        threadArena.inUse = false;
}

// With a block, the resource allocates from the thread's buffer first and goes to the heap once
// the buffer is full; without one, it starts with at least 1024 bytes.
bj::monotonic_resource ParsedJson::ArenaLease::makeResource() const
{
    if (m_block)
        return bj::monotonic_resource(m_block, m_size);
    return bj::monotonic_resource(std::max<std::size_t>(1024, m_size));
}

// The members are built in declaration order: lease, resource, root. They are destroyed in
// reverse, so the DOM is gone before its memory is released and the block is handed back.
ParsedJson::ParsedJson(QByteArrayView bytes)
    : m_arena(static_cast<std::size_t>(bytes.size())), m_resource(m_arena.makeResource()),
      m_root(parseBody(bytes, m_resource))
{
}

// A null value is reported as valueNotFound rather than typeMismatch. That call throws, so the
// throw below is reached only for non-null values.
void failTypeMismatch(const bj::value &found, const PathNode *path, const char *expected)
{
    if (found.is_null())
        failValueNotFound(path, expected);
    throw DecodingError(DecodingError::Kind::typeMismatch, toCodingPath(path),
                        QStringLiteral("Erwartet: %1, gefunden: %2").arg(QLatin1String(expected), QLatin1String(kindName(found))));
}

void failValueNotFound(const PathNode *path, const char *expected)
{
    throw DecodingError(DecodingError::Kind::valueNotFound, toCodingPath(path),
                        QStringLiteral("Erwartet: %1, gefunden: null").arg(QLatin1String(expected)));
}

// The key goes into the message and is also passed to the error as its own argument.
void failKeyNotFound(const PathNode *path, std::string_view key)
{
    throw DecodingError(DecodingError::Kind::keyNotFound, toCodingPath(path),
                        QStringLiteral("Kein Wert zum Schlüssel %1").arg(keyText(key)), keyText(key));
}

void failDataCorrupted(const PathNode *path, const QString &description)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, toCodingPath(path), description);
}

bool readBool(const bj::value &value, const PathNode *path)
{
    if (!value.is_bool())
        failTypeMismatch(value, path, "Wahrheitswert");
    return value.get_bool();
}

double readDouble(const bj::value &value, const PathNode *path)
{
    switch (value.kind()) {
    case bj::kind::double_:
        return value.get_double();
    case bj::kind::int64:
    case bj::kind::uint64:
        return numberOf(value).toDouble();
    default:
        failTypeMismatch(value, path, "Zahl");
    }
}

// A value that is not a number is a type mismatch (or valueNotFound for null); a fraction or an
// out-of-range number fails as dataCorrupted in the JsonNumber overload.
qint64 readSigned(const bj::value &value, const PathNode *path, qint64 min, qint64 max)
{
    if (!value.is_number())
        failTypeMismatch(value, path, "Ganzzahl");
    return readSigned(numberOf(value), path, min, max);
}

quint64 readUnsigned(const bj::value &value, const PathNode *path, quint64 max)
{
    if (!value.is_number())
        failTypeMismatch(value, path, "Ganzzahl");
    return readUnsigned(numberOf(value), path, max);
}

qint64 readSigned(const JsonNumber &number, const PathNode *path, qint64 min, qint64 max)
{
    switch (number.kind) {
    case JsonNumber::Kind::signedInteger: {
        const std::int64_t n = number.signedValue;
        if (n < min || n > max)
            failNumberRange(number, path);
        return n;
    }
    case JsonNumber::Kind::unsignedInteger: {
        const std::uint64_t n = number.unsignedValue;
        if (n > static_cast<std::uint64_t>(max))
            failNumberRange(number, path);
        return static_cast<qint64>(n);
    }
    case JsonNumber::Kind::real:
        break;
    }
    // Integral-valued floats (1.0, 1e3) read as integers; 2^63 itself is out of range.
    const double d = number.realValue;
    // Rejects any fraction, and any value outside [-2^63, 2^63); 2^63 is exact as a double and is
    // the first value out of range. For example, 1e3 reads as 1000, while 1.5 fails.
    if (!(d == std::trunc(d)) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        failNumberRange(number, path);
    const auto n = static_cast<qint64>(d);
    if (n < min || n > max)
        failNumberRange(number, path);
    return n;
}

quint64 readUnsigned(const JsonNumber &number, const PathNode *path, quint64 max)
{
    switch (number.kind) {
    case JsonNumber::Kind::signedInteger: {
        const std::int64_t n = number.signedValue;
        // Any negative integer fails before the cast to unsigned.
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            failNumberRange(number, path);
        return static_cast<quint64>(n);
    }
    case JsonNumber::Kind::unsignedInteger: {
        const std::uint64_t n = number.unsignedValue;
        if (n > max)
            failNumberRange(number, path);
        return n;
    }
    case JsonNumber::Kind::real:
        break;
    }
    const double d = number.realValue;
    // The bound 2^64 is exclusive; -0.0 passes both tests and reads as 0.
    if (!(d == std::trunc(d)) || d < 0 || d >= 18446744073709551616.0)
        failNumberRange(number, path);
    const auto n = static_cast<quint64>(d);
    if (n > max)
        failNumberRange(number, path);
    return n;
}

// Integers above 2^53 in magnitude round to the nearest double.
double JsonNumber::toDouble() const
{
    switch (kind) {
    case Kind::signedInteger:
        return static_cast<double>(signedValue);
    case Kind::unsignedInteger:
        return static_cast<double>(unsignedValue);
    case Kind::real:
        break;
    }
    return realValue;
}

std::optional<JsonNumber> parseJsonNumber(std::string_view text)
{
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    // A lone "-" fails the digit check below.
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char *const digits = p;
    if (p == end || !isDigit(*p))
        return std::nullopt;
    // Only one leading zero is consumed, so "01" leaves '1' unread and fails the end check.
    if (*p == '0')
        ++p;
    else
        while (p != end && isDigit(*p))
            ++p;
    const char *const digitsEnd = p;
    bool integral = true;
    if (p != end && *p == '.') {
        integral = false;
        ++p;
        if (p == end || !isDigit(*p))
            return std::nullopt;
        while (p != end && isDigit(*p))
            ++p;
    }
    std::uint64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return std::nullopt;
        while (p != end && isDigit(*p)) {
            // The exponent's sign is not stored, so the cap applies both ways: "1e123456" and
            // "1e-123456" both give nullopt.
            exponent = std::min<std::uint64_t>(exponent * 10 + static_cast<std::uint64_t>(*p - '0'), maxExponent + 1);
            ++p;
        }
    }
    // The parser refuses exponents that, with the digits, leave the range of an int: those and
    // numbers that long are left to it.
    if (p != end || exponent > maxExponent || text.size() > maxNumberLength)
        return std::nullopt;

    JsonNumber number;
    if (integral) {
        std::uint64_t magnitude = 0;
        // from_chars sees only the digits without the sign; more than 64 bits fails it and falls
        // through to real.
        if (std::from_chars(digits, digitsEnd, magnitude).ec == std::errc()) {
            if (!negative && magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                number.signedValue = static_cast<std::int64_t>(magnitude);
                return number;
            }
            if (!negative) {
                number.kind = JsonNumber::Kind::unsignedInteger;
                number.unsignedValue = magnitude;
                return number;
            }
            // Up to 2^63 fits when negative. 0 - magnitude wraps in unsigned arithmetic, so
            // "-9223372036854775808" becomes INT64_MIN. "-0" becomes signed 0.
            if (magnitude <= std::uint64_t{1} << 63) {
                number.signedValue = static_cast<std::int64_t>(0 - magnitude);
                return number;
            }
        }
    }
    // Fractions, exponents and integers beyond 64 bits; underflow is left to the parser's rule.
    number.kind = JsonNumber::Kind::real;
    // from_chars reports out of range for overflow and for underflow alike, so both give nullopt.
    if (std::from_chars(begin, end, number.realValue).ec != std::errc())
        return std::nullopt;
    return number;
}

QString readString(const bj::value &value, const PathNode *path)
{
    if (!value.is_string())
        failTypeMismatch(value, path, "Text");
    const bj::string &text = value.get_string();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value that is not a string is a type mismatch; a string that does not parse as ISO 8601 is
// dataCorrupted and its text goes into the message.
Timestamp readTimestamp(const bj::value &value, const PathNode *path)
{
    if (!value.is_string())
        failTypeMismatch(value, path, "Text");
    const bj::string &text = value.get_string();
    const std::string_view view(text.data(), text.size());
    if (const auto time = parseIso8601(view))
        return *time;
    failDataCorrupted(path, QStringLiteral("Ungültiges ISO-8601-Datum: ") + keyText(view));
}

// Never throws a DecodingError. Every number becomes a double, so large integers may round. Object
// keys go through the mapKeyText cache. Recursion depth is bounded by the parser's maxDepth.
JSONValue readJSONValue(const bj::value &value)
{
    switch (value.kind()) {
    case bj::kind::null:
        return {};
    case bj::kind::bool_:
        return value.get_bool();
    case bj::kind::int64:
        return static_cast<double>(value.get_int64());
    case bj::kind::uint64:
        return static_cast<double>(value.get_uint64());
    case bj::kind::double_:
        return value.get_double();
    case bj::kind::string: {
        const bj::string &text = value.get_string();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case bj::kind::array: {
        JSONArray array;
        array.reserve(value.get_array().size());
        for (const bj::value &element : value.get_array())
            array.push_back(readJSONValue(element));
        return array;
    }
    case bj::kind::object: {
        JSONObject object;
        for (const bj::key_value_pair &member : value.get_object())
            object.emplace(mapKeyText(member.key()), readJSONValue(member.value()));
        return object;
    }
    }
    return {};
}

// The returned reference points into the DOM and is valid only while its ParsedJson lives.
const bj::object &readObject(const bj::value &value, const PathNode *path)
{
    if (!value.is_object())
        failTypeMismatch(value, path, "Objekt");
    return value.get_object();
}

const bj::array &readArray(const bj::value &value, const PathNode *path)
{
    if (!value.is_array())
        failTypeMismatch(value, path, "Liste");
    return value.get_array();
}

// Keys over 48 bytes are converted every time. Once 4096 entries are stored, new keys are still
// converted but no longer added. The transparent hash and equal_to<> let find take a string_view
// without building a std::string.
QString mapKeyText(std::string_view utf8)
{
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    thread_local std::unordered_map<std::string, QString, Hash, std::equal_to<>> texts;
    if (utf8.size() > 48)
        return keyText(utf8);
    if (const auto it = texts.find(utf8); it != texts.end())
        return it->second;
    QString text = keyText(utf8);
    if (texts.size() < 4096)
        texts.emplace(std::string(utf8), text);
    return text;
}

// On a miss, the raw wire key is converted with fromSnakeCase and passed to the matcher. Once the
// cache holds 1024 entries, further new keys are matched on every lookup.
int KeyIndexCache::lookup(std::string_view wireKey, Matcher match)
{
    if (const auto it = m_indexes.find(wireKey); it != m_indexes.end())
        return it->second;
    const int index = match(fromSnakeCase(wireKey));
    if (m_indexes.size() < 1024)
        m_indexes.emplace(std::string(wireKey), index);
    return index;
}

} // namespace brevaro::json::detail
