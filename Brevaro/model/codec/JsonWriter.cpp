#include "model/codec/JsonWriter.h"

#include "model/Iso8601.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

struct ThreadStage
{
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    bool inUse = false;
};
thread_local ThreadStage threadStage;

// A stage grown past this by one large encode is not kept for the thread.
constexpr std::size_t keptStageSize = 1024 * 1024;

// One UTF-16 unit (with the next one when they form a surrogate pair) at s[i]; returns the
// units read. Room for 6 characters per unit is reserved by the caller.
std::size_t writeUnit(char *&p, const char16_t *s, std::size_t i, std::size_t n)
{
    const char16_t c = s[i];
    if (c < 0x80) {
        if (needsEscape(c))
            p += escapeAscii(p, c);
        else
            *p++ = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        *p++ = static_cast<char>(0xc0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3f));
        return 1;
    }
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
        const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xd800) << 10) + (s[i + 1] - 0xdc00);
        *p++ = static_cast<char>(0xf0 | (code >> 18));
        *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        *p++ = static_cast<char>(0x80 | (code & 0x3f));
        return 2;
    }
    if (c >= 0xd800 && c <= 0xdfff) {
        // A lone surrogate has no UTF-8 form: the replacement character.
        *p++ = static_cast<char>(0xef);
        *p++ = static_cast<char>(0xbf);
        *p++ = static_cast<char>(0xbd);
        return 1;
    }
    *p++ = static_cast<char>(0xe0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    *p++ = static_cast<char>(0x80 | (c & 0x3f));
    return 1;
}

template <class Integer>
void writeInteger(JsonBuffer &out, Integer number)
{
    char *p = out.reserve(24);
    out.advance(std::to_chars(p, p + 24, number).ptr);
}

} // namespace

JsonBuffer::JsonBuffer()
{
    ThreadStage &stage = threadStage;
    if (stage.inUse)
        return;
    stage.inUse = true;
    m_threadBuffer = true;
    m_data = std::move(stage.data);
    m_size = stage.size;
    m_begin = m_cursor = m_data.get();
    m_end = m_begin + m_size;
}

JsonBuffer::JsonBuffer(QByteArray &target)
    : m_target(&target)
    , m_targetSize(target.size())
{
    grow(0);
}

JsonBuffer::~JsonBuffer()
{
    if (m_target)
        m_target->resize(m_committed ? m_targetSize + (m_cursor - m_begin) : m_targetSize);
    if (!m_threadBuffer)
        return;
    ThreadStage &stage = threadStage;
    stage.inUse = false;
    if (m_size <= keptStageSize) {
        stage.data = std::move(m_data);
        stage.size = m_size;
    } else {
        stage.size = 0;
    }
}

void JsonBuffer::grow(std::size_t size)
{
    if (m_target) {
        // The byte array's size covers all the room the cursor may write; it is cut back to the
        // text at the end.
        const qsizetype used = m_targetSize + (m_cursor - m_begin);
        const qsizetype needed = used + static_cast<qsizetype>(size);
        const qsizetype room = m_target->capacity();
        const qsizetype wanted = needed <= room ? room : std::max({needed, 2 * room, qsizetype{4096}});
        m_target->resize(wanted);
        char *const base = m_target->data();
        m_begin = base + m_targetSize;
        m_cursor = base + used;
        m_end = base + wanted;
        return;
    }
    const auto used = static_cast<std::size_t>(m_cursor - m_begin);
    const std::size_t wanted = std::max({m_size * 2, used + size, std::size_t{4096}});
    std::unique_ptr<char[]> data(new char[wanted]);
    if (used > 0)
        std::memcpy(data.get(), m_begin, used);
    m_data = std::move(data);
    m_size = wanted;
    m_begin = m_data.get();
    m_cursor = m_begin + used;
    m_end = m_begin + wanted;
}

void writeString(JsonBuffer &out, QStringView text)
{
    const char16_t *s = text.utf16();
    const auto n = static_cast<std::size_t>(text.size());
    char *p = out.reserve(2 + 6 * n); // every unit escaped as \u00XX at worst
    *p++ = '"';
    std::size_t i = 0;
#ifdef __SSE2__
    // Eight units at a time while they are ASCII needing no escape.
    const __m128i below = _mm_set1_epi16(0x20);
    const __m128i above = _mm_set1_epi16(0x7f);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    // The units' bytes, and a bit pair set for each unit that is not plain ASCII.
    const auto check = [&](std::size_t at, __m128i &bytes) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at));
        // Signed compares: units from 0x8000 on count as below 0x20.
        const __m128i plain = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_sub_epi16(below, _mm_set1_epi16(1))),
                                            _mm_cmplt_epi16(units, _mm_add_epi16(above, _mm_set1_epi16(1))));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash));
        bytes = _mm_packus_epi16(units, units);
        return _mm_movemask_epi8(_mm_andnot_si128(special, plain)) ^ 0xffff;
    };
    // Units from here on were written one byte each.
    std::size_t oneByteFrom = 0;
    while (i + 8 <= n) {
        __m128i bytes;
        const int bad = check(i, bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), bytes);
        if (bad == 0) {
            p += 8;
            i += 8;
            continue;
        }
        const auto plainUnits = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bad)) / 2);
        p += plainUnits;
        i += plainUnits;
        i += writeUnit(p, s, i, n);
        oneByteFrom = i;
    }
    // The tail as the last eight units, over some already written the same way.
    if (i < n && n >= 8 && n - 8 >= oneByteFrom) {
        __m128i bytes;
        if (check(n - 8, bytes) == 0) {
            p -= i - (n - 8);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p), bytes);
            p += 8;
            i = n;
        }
    }
#endif
    while (i < n) {
        // Short texts (units, metric keys) end here whole: plain ASCII stays inline.
        const char16_t c = s[i];
        if (c < 0x80 && !needsEscape(c)) {
            *p++ = static_cast<char>(c);
            ++i;
        } else {
            i += writeUnit(p, s, i, n);
        }
    }
    *p++ = '"';
    out.advance(p);
}

void writeUtf8String(JsonBuffer &out, std::string_view utf8)
{
    char *p = out.reserve(2 + 6 * utf8.size());
    *p++ = '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscape(c))
            p += escapeAscii(p, c);
        else
            *p++ = ch;
    }
    *p++ = '"';
    out.advance(p);
}

void writeDouble(JsonBuffer &out, double number, const PathNode *path)
{
    if (!std::isfinite(number))
        throw EncodingError(toCodingPath(path), QStringLiteral("Die Zahl %1 ist nicht endlich.").arg(number));
    char *p = out.reserve(32);
    out.advance(std::to_chars(p, p + 32, number).ptr);
}

void writeSigned(JsonBuffer &out, qint64 number)
{
    writeInteger(out, number);
}

void writeUnsigned(JsonBuffer &out, quint64 number)
{
    writeInteger(out, number);
}

void writeTimestamp(JsonBuffer &out, Timestamp time)
{
    char *p = out.reserve(maxIso8601Length + 2);
    *p++ = '"';
    p = writeIso8601(p, time);
    *p++ = '"';
    out.advance(p);
}

void writeJSONValue(JsonBuffer &out, const JSONValue &value, const PathNode *path)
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
        out.put('[');
        qsizetype index = 0;
        for (const JSONValue &element : value.toArray()) {
            if (index > 0)
                out.put(',');
            const PathNode node{path, {}, nullptr, index++};
            writeJSONValue(out, element, &node);
        }
        out.put(']');
        return;
    }
    case JSONValue::Kind::object: {
        out.put('{');
        bool first = true;
        for (const auto &[key, element] : value.toObject()) {
            if (!first)
                out.put(',');
            first = false;
            writeString(out, key);
            out.put(':');
            const PathNode node{path, {}, &key, -1};
            writeJSONValue(out, element, &node);
        }
        out.put('}');
        return;
    }
    case JSONValue::Kind::null:
        out.append("null");
        return;
    }
}

} // namespace brevaro::json::detail
