/*
 * Runs simdjson's on-demand parser over a body copied into the thread's padded buffer and turns
 * its values into model values. Wherever the result could differ from the DOM path, it throws
 * GiveUp. A StreamDocument holds the thread's parser from construction to destruction, and the
 * readers run between the two. Numbers are cross-checked against their exact reading, and strings
 * without escapes are taken straight from the buffer.
 */
#include "model/codec/StreamDecoder.h"

#include "model/Iso8601.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace brevaro::json::detail::stream {

void giveUp()
{
    throw GiveUp{};
}

namespace {

struct ThreadParser
{
    sj::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    bool inUse = false;
};
thread_local ThreadParser threadParser;

constexpr std::size_t keptCapacity = 64 * 1024 * 1024;

std::string_view trimmedToken(std::string_view token)
{
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    return token;
}

} // namespace

StreamDocument::StreamDocument(QByteArrayView bytes)
{
    ThreadParser &state = threadParser;
    // A document already iterating the shared buffer would be overwritten, so a nested decode
    // leaves the body to the DOM path.
    if (state.inUse)
        giveUp();
    const auto size = static_cast<std::size_t>(bytes.size());
    const std::size_t needed = size + simdjson::SIMDJSON_PADDING;
    if (state.capacity < needed) {
        state.buffer.reset(new char[needed]);
        state.capacity = needed;
    }
    if (size > 0)
        std::memcpy(state.buffer.get(), bytes.data(), size);
    // The parser needs the padding after the body; zeroing it means reads past the end see defined
    // bytes.
    std::memset(state.buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
    check(state.parser.iterate(state.buffer.get(), size, state.capacity).get(m_document));
    // The flag is set only after iterate succeeded. When check throws, the constructor fails and
    // no destructor runs, so the flag must stay clear.
    state.inUse = true;
}

StreamDocument::~StreamDocument()
{
    ThreadParser &state = threadParser;
    state.inUse = false;
    if (state.capacity > keptCapacity) {
        // The parser's indexes take a few times the body: not kept for an unusually large one.
        state.parser = sj::parser{};
        state.buffer.reset();
        state.capacity = 0;
    }
}

sj::value StreamDocument::root()
{
    sj::value value;
    check(m_document.get_value().get(value)); // scalar bodies are left to the DOM path
    return value;
}

void StreamDocument::expectEnd()
{
    const char *next = nullptr;
    // OUT_OF_BOUNDS means the iterator has passed the last token; any other result means more text
    // follows the root.
    if (m_document.current_location().get(next) != simdjson::OUT_OF_BOUNDS)
        giveUp();
}

namespace {

} // namespace

JsonNumber exactNumber(std::string_view token)
{
    // The raw token carries the white space up to the next token, so it is trimmed before parsing.
    const std::optional<JsonNumber> exact = parseJsonNumber(trimmedToken(token));
    if (!exact)
        giveUp();
    return *exact;
}

JsonNumber readNumber(sj::value &value)
{
    const std::string_view token = value.raw_json_token();
    sj::number parsed;
    check(value.get_number().get(parsed));
    // A token over 19 characters, such as a 20-digit integer, is always read from its text.
    if (token.size() > maxStreamNumberLength)
        return exactNumber(token);
    JsonNumber number;
    switch (parsed.get_number_type()) {
    case sj::number_type::signed_integer:
        number.signedValue = parsed.get_int64();
        return number;
    case sj::number_type::unsigned_integer:
        number.kind = JsonNumber::Kind::unsignedInteger;
        number.unsignedValue = parsed.get_uint64();
        return number;
    case sj::number_type::floating_point_number:
        number.kind = JsonNumber::Kind::real;
        number.realValue = parsed.get_double();
        break;
    }
    // A real such as 0.0 or 1e-310 fails readsAlike, being zero or subnormal, and is read exactly
    // instead.
    return readsAlike(number.realValue, token) ? number : exactNumber(token);
}

double readDouble(sj::value &value)
{
    double number = 0;
    if (!tryReadDouble(value, number))
        giveUp();
    return number;
}

namespace {

// The content of a string value: as it stands in the text when it holds no escape (nothing
// then to check or convert), otherwise unescaped by the parser.
std::string_view readText(sj::value &value)
{
    const std::string_view token = value.raw_json_token();
    // One search for a backslash tells a text without escapes.
    if (token.size() >= 2 && token.front() == '"' && !std::memchr(token.data(), '\\', token.size())) {
        // With no backslash in the token, the first quote after the opening one closes the string.
        const std::size_t end = token.find('"', 1);
        if (end != std::string_view::npos) {
            sj::raw_json_string raw;
            // The raw string is fetched to move the parser past this value and to check that it is
            // a string; the slice returned points into the document's buffer.
            check(value.get_raw_json_string().get(raw));
            return token.substr(1, end - 1);
        }
    }
    std::string_view text;
    check(value.get_string().get(text));
    return text;
}

} // namespace

QString readString(sj::value &value)
{
    const std::string_view text = readText(value);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString RepeatedText::read(sj::value &value)
{
    const std::string_view text = readText(value);
    // An equal text hands back the held QString, sharing its data instead of converting again.
    if (m_held && text == m_utf8)
        return m_text;
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Only texts of up to 64 bytes are kept, so a long one never costs a copy here.
    if (text.size() <= 64) {
        m_utf8.assign(text);
        m_text = result;
        m_held = true;
    }
    return result;
}

Timestamp readTimestamp(sj::value &value)
{
    const std::optional<Timestamp> time = parseIso8601(readText(value));
    if (!time)
        giveUp();
    return *time;
}

JSONValue readJSONValue(sj::value &value, Context &context)
{
    sj::json_type type{};
    check(value.type().get(type));
    switch (type) {
    case sj::json_type::array: {
        JSONArray result;
        forEachElement(value, context, [&](sj::value &element) { result.push_back(readJSONValue(element, context)); });
        return result;
    }
    case sj::json_type::object: {
        JSONObject result;
        forEachMember(value, context, [&](sj::field &member) {
            // Equal keys give up, since the DOM path keeps the last of them.
            const auto [slot, added] = result.try_emplace(mapKeyText(readKey(member)));
            if (!added)
                giveUp();
            slot->second = readJSONValue(member.value(), context);
        });
        return result;
    }
    case sj::json_type::number:
        return readDouble(value);
    case sj::json_type::string: {
        // Free-form values repeat too (a device, a source name in every element's metadata).
        thread_local RepeatedText repeated;
        return repeated.read(value);
    }
    case sj::json_type::boolean:
        return readBool(value);
    case sj::json_type::null:
        // The type is judged from the value's first character, so the literal itself is checked
        // here, and a bad one gives up.
        if (!isNull(value))
            giveUp();
        return {};
    }
    giveUp();
}

void skipValue(sj::value &value, Context &context)
{
    sj::json_type type{};
    check(value.type().get(type));
    switch (type) {
    case sj::json_type::array:
        forEachElement(value, context, [&](sj::value &element) { skipValue(element, context); });
        return;
    case sj::json_type::object:
        forEachMember(value, context, [&](sj::field &member) {
            readKey(member);
            skipValue(member.value(), context);
        });
        return;
    case sj::json_type::number:
        // Numbers, strings and literals are read and dropped rather than skipped, so a malformed
        // value gives up here.
        readNumber(value);
        return;
    case sj::json_type::string:
        readText(value);
        return;
    case sj::json_type::boolean:
        readBool(value);
        return;
    case sj::json_type::null:
        if (!isNull(value))
            giveUp();
        return;
    }
    giveUp();
}

} // namespace brevaro::json::detail::stream
