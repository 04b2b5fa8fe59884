#include "model/codec/JsonWriter.h"

#include "model/Iso8601.h"

#include <charconv>
#include <cmath>

namespace brevaro::json::detail {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Writes the escape of an ASCII character that JSON does not allow bare; returns its length.
std::size_t escapeAscii(char *p, unsigned c)
{
    p[0] = '\\';
    switch (c) {
    case '"':
        p[1] = '"';
        return 2;
    case '\\':
        p[1] = '\\';
        return 2;
    case '\n':
        p[1] = 'n';
        return 2;
    case '\r':
        p[1] = 'r';
        return 2;
    case '\t':
        p[1] = 't';
        return 2;
    case '\b':
        p[1] = 'b';
        return 2;
    case '\f':
        p[1] = 'f';
        return 2;
    default:
        p[1] = 'u';
        p[2] = '0';
        p[3] = '0';
        p[4] = hexDigits[(c >> 4) & 0xf];
        p[5] = hexDigits[c & 0xf];
        return 6;
    }
}

bool needsEscape(unsigned c) { return c < 0x20 || c == '"' || c == '\\'; }

} // namespace

void writeString(std::string &out, QStringView text)
{
    const char16_t *s = text.utf16();
    const std::size_t n = static_cast<std::size_t>(text.size());
    // Converted through a small stack buffer: one append per chunk instead of per character.
    char buffer[512];
    std::size_t len = 0;
    buffer[len++] = '"';
    for (std::size_t i = 0; i < n; ++i) {
        if (len > sizeof buffer - 8) {
            out.append(buffer, len);
            len = 0;
        }
        const char16_t c = s[i];
        if (c < 0x80) {
            if (needsEscape(c))
                len += escapeAscii(buffer + len, c);
            else
                buffer[len++] = static_cast<char>(c);
        } else if (c < 0x800) {
            buffer[len++] = static_cast<char>(0xc0 | (c >> 6));
            buffer[len++] = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
            const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xd800) << 10) + (s[i + 1] - 0xdc00);
            ++i;
            buffer[len++] = static_cast<char>(0xf0 | (code >> 18));
            buffer[len++] = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            buffer[len++] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            buffer[len++] = static_cast<char>(0x80 | (code & 0x3f));
        } else if (c >= 0xd800 && c <= 0xdfff) {
            // A lone surrogate has no UTF-8 form: the replacement character.
            buffer[len++] = static_cast<char>(0xef);
            buffer[len++] = static_cast<char>(0xbf);
            buffer[len++] = static_cast<char>(0xbd);
        } else {
            buffer[len++] = static_cast<char>(0xe0 | (c >> 12));
            buffer[len++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            buffer[len++] = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    buffer[len++] = '"';
    out.append(buffer, len);
}

void writeUtf8String(std::string &out, std::string_view utf8)
{
    out.push_back('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscape(c)) {
            char escape[6];
            out.append(escape, escapeAscii(escape, c));
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

void writeDouble(std::string &out, double number, const PathNode *path)
{
    if (!std::isfinite(number))
        throw EncodingError(toCodingPath(path), QStringLiteral("Die Zahl %1 ist nicht endlich.").arg(number));
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void writeSigned(std::string &out, qint64 number)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void writeUnsigned(std::string &out, quint64 number)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void writeTimestamp(std::string &out, Timestamp time)
{
    out.push_back('"');
    appendIso8601(out, time);
    out.push_back('"');
}

void writeJSONValue(std::string &out, const JSONValue &value, const PathNode *path)
{
    switch (value.kind()) {
    case JSONValue::Kind::string:
        writeString(out, value.toString());
        return;
    case JSONValue::Kind::number:
        writeDouble(out, value.toNumber(), path);
        return;
    case JSONValue::Kind::boolean:
        out.append(value.toBool() ? "true" : "false");
        return;
    case JSONValue::Kind::array: {
        out.push_back('[');
        qsizetype index = 0;
        for (const JSONValue &element : value.toArray()) {
            if (index > 0)
                out.push_back(',');
            const PathNode node{path, {}, nullptr, index++};
            writeJSONValue(out, element, &node);
        }
        out.push_back(']');
        return;
    }
    case JSONValue::Kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto &[key, element] : value.toObject()) {
            if (!first)
                out.push_back(',');
            first = false;
            writeString(out, key);
            out.push_back(':');
            const PathNode node{path, {}, &key, -1};
            writeJSONValue(out, element, &node);
        }
        out.push_back('}');
        return;
    }
    case JSONValue::Kind::null:
        out.append("null");
        return;
    }
}

} // namespace brevaro::json::detail
