#pragma once

#include "model/JSONValue.h"
#include "model/Timestamp.h"
#include "model/codec/PathNode.h"

#include <QByteArrayView>
#include <QString>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// Reading side of the codec: parsing a body into a DOM and reading the leaf values of records
// from it, each failure a DecodingError with the value's coding path.
namespace brevaro::json::detail {

// A parsed body. Its values live in a monotonic arena freed at once with the document.
// Fractional numbers are read exactly from their text; one beyond the range of a double fails.
class ParsedJson
{
public:
    // Not JSON (also an empty body, invalid UTF-8, nesting beyond the limit): dataCorrupted at the root.
    explicit ParsedJson(QByteArrayView bytes);
    ParsedJson(const ParsedJson &) = delete;
    ParsedJson &operator=(const ParsedJson &) = delete;

    const boost::json::value &root() const { return m_root; }

    static constexpr std::size_t maxDepth = 128;

private:
    // The first arena block is a buffer kept per thread, so large bodies do not fault in fresh
    // pages on every call.
    class ArenaLease
    {
    public:
        explicit ArenaLease(std::size_t bodySize);
        ~ArenaLease();
        ArenaLease(const ArenaLease &) = delete;
        ArenaLease &operator=(const ArenaLease &) = delete;
        boost::json::monotonic_resource makeResource() const;

    private:
        unsigned char *m_block = nullptr; // null when the thread's buffer is taken
        std::size_t m_size = 0;
    };

    ArenaLease m_arena;
    boost::json::monotonic_resource m_resource;
    boost::json::value m_root;
};

[[noreturn]] void failTypeMismatch(const boost::json::value &found, const PathNode *path, const char *expected);
[[noreturn]] void failValueNotFound(const PathNode *path, const char *expected);
[[noreturn]] void failKeyNotFound(const PathNode *path, std::string_view key);
[[noreturn]] void failDataCorrupted(const PathNode *path, const QString &description);

// A JSON number as the parser classifies it: integers that fit 64 bits stay integers (signed
// first), everything else is a double read exactly from its text.
struct JsonNumber
{
    enum class Kind { signedInteger, unsignedInteger, real };
    Kind kind = Kind::signedInteger;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double realValue = 0;

    double toDouble() const;
};

// The number of a JSON number text (no surrounding space), classified like the parser does;
// nullopt when the text is no JSON number, its value is beyond or below the range of a double,
// or its exponent or length is so large that only the parser can tell whether it takes it.
std::optional<JsonNumber> parseJsonNumber(std::string_view text);

bool readBool(const boost::json::value &value, const PathNode *path);
double readDouble(const boost::json::value &value, const PathNode *path);
// An integral-valued number within [min, max]; a fraction or a number out of range is dataCorrupted.
qint64 readSigned(const boost::json::value &value, const PathNode *path, qint64 min, qint64 max);
quint64 readUnsigned(const boost::json::value &value, const PathNode *path, quint64 max);
qint64 readSigned(const JsonNumber &number, const PathNode *path, qint64 min, qint64 max);
quint64 readUnsigned(const JsonNumber &number, const PathNode *path, quint64 max);
QString readString(const boost::json::value &value, const PathNode *path);
Timestamp readTimestamp(const boost::json::value &value, const PathNode *path);
JSONValue readJSONValue(const boost::json::value &value);
const boost::json::object &readObject(const boost::json::value &value, const PathNode *path);
const boost::json::array &readArray(const boost::json::value &value, const PathNode *path);

inline QString keyText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The key of a map entry as text. The same few metadata keys come in thousands of times, so
// short keys are converted once per thread and then shared.
QString mapKeyText(std::string_view utf8);

// Wire key -> field index of one record type, per thread (no locks on the decoding path).
// Bounded, so hostile bodies with endless distinct keys cannot grow it without limit.
class KeyIndexCache
{
public:
    using Matcher = int (*)(std::string_view convertedKey);
    int lookup(std::string_view wireKey, Matcher match);

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_indexes;
};

} // namespace brevaro::json::detail
