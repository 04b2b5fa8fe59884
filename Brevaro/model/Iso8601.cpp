/*
 * Converts between Timestamp and RFC 3339 text. The string_view parser moves one cursor through
 * fixed-width fields using readDigits and expect. It then checks ranges and calendar validity,
 * reads an optional fraction and a required zone, and rejects any trailing text. The QStringView
 * overload copies ASCII into a stack buffer and delegates. writeIso8601 is the single formatter,
 * which appendIso8601 and formatIso8601 call with a maxIso8601Length buffer. The QDateTime
 * conversions work at millisecond resolution.
 */
#include "model/Iso8601.h"

#include <array>
#include <cstring>

namespace brevaro {

namespace {

// Reads exactly `count` ASCII digits at `pos`; advances `pos` on success.
bool readDigits(std::string_view text, std::size_t &pos, std::size_t count, int &value)
{
    // The first test keeps the unsigned subtraction from wrapping when pos is already past the
    // end.
    if (pos > text.size() || text.size() - pos < count)
        return false;
    int result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        // At most four digits are read by callers, so the result stays at or below 9999 and cannot
        // overflow.
        result = result * 10 + (c - '0');
    }
    // On failure neither value nor pos is touched.
    value = result;
    pos += count;
    return true;
}

bool expect(std::string_view text, std::size_t &pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<Timestamp> parseIso8601(std::string_view text)
{
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo)
        || !expect(text, pos, '-') || !readDigits(text, pos, 2, d) || !expect(text, pos, 'T')
        || !readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi)
        || !expect(text, pos, ':') || !readDigits(text, pos, 2, s))
        return std::nullopt;
    // A leap second such as 23:59:60 is rejected.
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() rejects impossible dates such as 2023-02-29, month 13 or day 00.
    if (!date.ok())
        return std::nullopt;

    std::int64_t micros = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits after the sixth are consumed but dropped: ".1234567" gives 123456
            // microseconds, truncated, not rounded.
            if (digits < 6)
                micros = micros * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Pads short fractions up to microseconds: ".5" reads 5, then is multiplied by 10 five
        // times to give 500000.
        for (std::size_t i = digits; i < 6; ++i)
            micros *= 10;
    }

    if (pos >= text.size())
        return std::nullopt; // the zone designator is required
    int offsetMinutes = 0;
    const char zone = text[pos++];
    if (zone == '+' || zone == '-') {
        int oh = 0, om = 0;
        if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om)
            || oh > 23 || om > 59)
            return std::nullopt;
        // "+02:00" gives 120 and "-05:30" gives -330.
        offsetMinutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
    } else if (zone != 'Z') {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const auto local = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + microseconds{micros};
    // Subtracting the offset moves local time to UTC: 12:00 at +02:00 becomes 10:00Z.
    return Timestamp{local - minutes{offsetMinutes}};
}

std::optional<Timestamp> parseIso8601(QStringView text)
{
    // Internet date-time is plain ASCII; anything else cannot parse.
    std::array<char, 64> buffer{};
    // Texts longer than the 64-byte buffer fail at once. Valid date-times are far shorter.
    if (text.size() > static_cast<qsizetype>(buffer.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f)
            return std::nullopt;
        // The ASCII check above makes this narrowing lossless.
        buffer[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return parseIso8601(std::string_view(buffer.data(), static_cast<std::size_t>(text.size())));
}

void appendIso8601(std::string &out, Timestamp time)
{
    char buffer[maxIso8601Length];
    // writeIso8601 returns the end pointer, so its distance from the buffer start is the written
    // length.
    out.append(buffer, static_cast<std::size_t>(writeIso8601(buffer, time) - buffer));
}

namespace {

// "00" to "99", two characters each.
constexpr std::array<char, 200> twoDigits = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
        digits[2 * i] = static_cast<char>('0' + i / 10);
        digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();

void putTwo(char *p, unsigned value)
{
    // value must be below 100, and every caller passes at most 99.
    std::memcpy(p, twoDigits.data() + 2 * value, 2);
}

} // namespace

char *writeIso8601(char *p, Timestamp time)
{
    using namespace std::chrono;
    // floor rounds toward negative infinity, so times before 1970 still land in the right second
    // and day, and the clock below stays non-negative.
    const auto secondsSinceEpoch = floor<seconds>(time);
    const auto dayPoint = floor<days>(secondsSinceEpoch);
    const year_month_day date{dayPoint};
    const auto clock = static_cast<unsigned>((secondsSinceEpoch - dayPoint).count()); // 0 .. 86399
    const int fourDigitYear = static_cast<int>(date.year());
    // Fast path. For 2024, the pairs written are 20 and 24 into the template.
    if (fourDigitYear >= 0 && fourDigitYear <= 9999) {
        // Every upload and answer: a fixed layout, the digits filled in pairs.
        std::memcpy(p, "0000-00-00T00:00:00Z", 20);
        putTwo(p, static_cast<unsigned>(fourDigitYear) / 100);
        putTwo(p + 2, static_cast<unsigned>(fourDigitYear) % 100);
        putTwo(p + 5, static_cast<unsigned>(date.month()));
        putTwo(p + 8, static_cast<unsigned>(date.day()));
        putTwo(p + 11, clock / 3600);
        putTwo(p + 14, clock / 60 % 60);
        putTwo(p + 17, clock % 60);
        return p + 20;
    }

    // Slow path for years outside 0 to 9999, which chrono years can reach.
    const auto two = [&p](unsigned v) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    int y = static_cast<int>(date.year());
    if (y < 0) {
        *p++ = '-';
        // A year of -44 is written as "-0044" through the four-digit branch.
        y = -y;
    }
    if (y > 9999) { // beyond the four-digit years of internet date-time; kept readable
        // twelve bytes hold every decimal digit of an int.
        char digits[12];
        int n = 0;
        while (y > 0) {
            digits[n++] = static_cast<char>('0' + y % 10);
            y /= 10;
        }
        while (n > 0)
            *p++ = digits[--n];
    } else {
        two(static_cast<unsigned>(y / 100));
        two(static_cast<unsigned>(y % 100));
    }
    *p++ = '-';
    two(static_cast<unsigned>(date.month()));
    *p++ = '-';
    two(static_cast<unsigned>(date.day()));
    *p++ = 'T';
    two(static_cast<unsigned>(clock / 3600));
    *p++ = ':';
    two(static_cast<unsigned>(clock / 60 % 60));
    *p++ = ':';
    two(static_cast<unsigned>(clock % 60));
    *p++ = 'Z';
    return p;
}

QString formatIso8601(Timestamp time)
{
    std::string text;
    appendIso8601(text, time);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QDateTime toQDateTime(Timestamp time)
{
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time).time_since_epoch().count();
    // The sub-millisecond part is floored away, so a round trip through QDateTime drops it.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

Timestamp fromQDateTime(const QDateTime &dateTime)
{
    using namespace std::chrono;
    return Timestamp{milliseconds{dateTime.toMSecsSinceEpoch()}};
}

} // namespace brevaro
