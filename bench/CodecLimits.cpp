/*
 * Decodes JSON arrays of measurements and workouts into the plain structs, and writes one upload
 * measurement as JSON into a caller-sized buffer. Each decoder builds a Document over a
 * thread-local simdjson parser and walks the top-level array with the On-Demand API, sending each
 * key to a small reader (text, number, time, optionalNumber, scalars). Every reader goes through
 * get, which turns any simdjson error into std::runtime_error. For output, the caller reserves
 * maxUploadMeasurementSize bytes, and writeUploadMeasurement fills them with writeLiteral,
 * writeText and writeTime, each of which returns the new end.
 */
#include "CodecLimits.h"

#include "model/Iso8601.h"

#include <emmintrin.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <stdexcept>

namespace codeclimits {

namespace {

namespace sj = simdjson::ondemand;
using brevaro::Timestamp;

// Turns a simdjson error code into a std::runtime_error carrying simdjson's message, so one bad
// value aborts the whole decode.
void ok(simdjson::error_code error)
{
    if (error != simdjson::SUCCESS)
        throw std::runtime_error(simdjson::error_message(error));
}

// Consumes the result (hence the rvalue) and extracts its value; T must be default-constructible
// because the value is read into a zero-initialised local.
template <class T>
T get(simdjson::simdjson_result<T> &&result)
{
    T value{};
    ok(std::move(result).get(value));
    return value;
}

// Copies the view into an owned string, because the view points into the parser's buffer, which
// the next Document on this thread reuses. Only JSON strings are accepted, so a null throws, even
// for optional fields such as text_value.
std::string text(sj::value value) { return std::string(get<std::string_view>(value.get_string())); }

double number(sj::value value) { return get<double>(value.get_double()); }

// Accepts only a string that parseIso8601 can read; anything else throws "date".
Timestamp time(sj::value value)
{
    const auto parsed = brevaro::parseIso8601(get<std::string_view>(value.get_string()));
    if (!parsed)
        throw std::runtime_error("date");
    return *parsed;
}

// A JSON null gives nullopt, a number gives its value, and any other type throws from get_double.
std::optional<double> optionalNumber(sj::value value)
{
    if (get<bool>(value.is_null()))
        return std::nullopt;
    return number(value);
}

// Maps one JSON value onto PlainValue by peeking at its type; any array or object throws, so
// metadata and variables stay one level deep.
PlainValue scalar(sj::value value)
{
    switch (get<sj::json_type>(value.type())) {
    case sj::json_type::number:
        return number(value);
    case sj::json_type::string:
        return text(value);
    case sj::json_type::boolean:
        return get<bool>(value.get_bool());
    case sj::json_type::null:
        return nullptr;
    default:
        throw std::runtime_error("nested metadata");
    }
}

// The parser and a padded copy of the body, both reused like the codec does.
std::map<std::string, PlainValue> scalars(sj::value value)
{
    // emplace keeps the first occurrence of a repeated key. The later value is still evaluated by
    // scalar before emplace runs, so it must still be a scalar.
    std::map<std::string, PlainValue> result;
    for (auto entry : get<sj::object>(value.get_object())) {
        sj::field pair = get<sj::field>(std::move(entry));
        result.emplace(std::string(get<std::string_view>(pair.unescaped_key())), scalar(pair.value()));
    }
    return result;
}

// Holds an On-Demand document that iterates the thread-local parser and buffer. A Document must be
// fully consumed before another one is built on the same thread, since the next one overwrites
// both.
struct Document
{
    explicit Document(std::string_view json)
    {
        thread_local sj::parser parser;
        thread_local std::vector<char> padded;
        // simdjson may read up to SIMDJSON_PADDING bytes past the JSON text, so the buffer is
        // sized with that slack. The length passed to iterate stays json.size().
        padded.resize(json.size() + simdjson::SIMDJSON_PADDING);
        std::copy(json.begin(), json.end(), padded.begin());
        ok(parser.iterate(padded.data(), json.size(), padded.size()).get(document));
    }
    sj::document document;
};

} // namespace

// The top level must be an array of objects, otherwise get throws. Missing keys leave the struct
// defaults, unknown keys are skipped by On-Demand, and a repeated key overwrites the earlier
// value.
std::vector<PlainMeasurement> decodeMeasurements(std::string_view json)
{
    Document doc(json);
    std::vector<PlainMeasurement> result;
    for (auto item : get<sj::array>(doc.document.get_array())) {
        // The element is appended before its fields are read. Any throw leaves this function, so a
        // half-filled element is never returned.
        PlainMeasurement &m = result.emplace_back();
        for (auto field : get<sj::object>(get<sj::value>(std::move(item)).get_object())) {
            sj::field member = get<sj::field>(std::move(field));
            const std::string_view key = get<std::string_view>(member.unescaped_key());
            sj::value value = member.value();
            if (key == "id")
                m.id = text(value);
            else if (key == "user_id")
                m.userId = text(value);
            else if (key == "metric")
                m.metric = text(value);
            else if (key == "value")
                m.value = number(value);
            else if (key == "text_value")
                m.textValue = text(value);
            else if (key == "unit")
                m.unit = text(value);
            else if (key == "start_at")
                m.startAt = time(value);
            else if (key == "end_at")
                m.endAt = time(value);
            else if (key == "source")
                m.source = text(value);
            else if (key == "source_id")
                m.sourceId = text(value);
            else if (key == "metadata")
                m.metadata = scalars(value);
        }
    }
    return result;
}

// Follows the same rules as decodeMeasurements. Optional numeric fields accept null, while steps
// must be an integer, because get_int64 rejects 1.5.
std::vector<PlainWorkout> decodeWorkouts(std::string_view json)
{
    Document doc(json);
    std::vector<PlainWorkout> result;
    for (auto item : get<sj::array>(doc.document.get_array())) {
        PlainWorkout &w = result.emplace_back();
        for (auto field : get<sj::object>(get<sj::value>(std::move(item)).get_object())) {
            sj::field member = get<sj::field>(std::move(field));
            const std::string_view key = get<std::string_view>(member.unescaped_key());
            sj::value value = member.value();
            if (key == "id")
                w.id = text(value);
            else if (key == "user_id")
                w.userId = text(value);
            else if (key == "source")
                w.source = text(value);
            else if (key == "source_id")
                w.sourceId = text(value);
            else if (key == "name")
                w.name = text(value);
            else if (key == "activity_type")
                w.activityType = text(value);
            else if (key == "sport_type")
                w.sportType = text(value);
            else if (key == "start_at")
                w.startAt = time(value);
            else if (key == "end_at")
                w.endAt = time(value);
            else if (key == "elapsed_seconds")
                w.elapsedSeconds = number(value);
            else if (key == "moving_seconds")
                w.movingSeconds = optionalNumber(value);
            else if (key == "distance_meters")
                w.distanceMeters = optionalNumber(value);
            else if (key == "active_energy_kcal")
                w.activeEnergyKcal = optionalNumber(value);
            else if (key == "elevation_gain_meters")
                w.elevationGainMeters = optionalNumber(value);
            else if (key == "average_heart_rate_bpm")
                w.averageHeartRateBpm = optionalNumber(value);
            else if (key == "max_heart_rate_bpm")
                w.maxHeartRateBpm = optionalNumber(value);
            else if (key == "average_speed_mps")
                w.averageSpeedMps = optionalNumber(value);
            else if (key == "max_speed_mps")
                w.maxSpeedMps = optionalNumber(value);
            else if (key == "average_cadence_rpm")
                w.averageCadenceRpm = optionalNumber(value);
            else if (key == "average_power_watts")
                w.averagePowerWatts = optionalNumber(value);
            else if (key == "max_power_watts")
                w.maxPowerWatts = optionalNumber(value);
            else if (key == "steps")
                w.steps = get<std::int64_t>(value.get_int64());
            else if (key == "indoor")
                w.indoor = get<bool>(value.get_bool());
            else if (key == "device_name")
                w.deviceName = text(value);
            else if (key == "variables")
                w.variables = scalars(value);
            else if (key == "track") {
                // emplace on the optional replaces any earlier track, so a repeated "track" key
                // keeps only the last array.
                auto &track = w.track.emplace();
                for (auto element : get<sj::array>(value.get_array())) {
                    PlainTrackPoint &p = track.emplace_back();
                    for (auto pointField : get<sj::object>(get<sj::value>(std::move(element)).get_object())) {
                        sj::field pointMember = get<sj::field>(std::move(pointField));
                        const std::string_view pointKey = get<std::string_view>(pointMember.unescaped_key());
                        sj::value pointValue = pointMember.value();
                        if (pointKey == "sequence")
                            p.sequence = get<std::int64_t>(pointValue.get_int64());
                        else if (pointKey == "recorded_at")
                            p.recordedAt = time(pointValue);
                        else if (pointKey == "latitude")
                            p.latitude = optionalNumber(pointValue);
                        else if (pointKey == "longitude")
                            p.longitude = optionalNumber(pointValue);
                        else if (pointKey == "altitude_meters")
                            p.altitudeMeters = optionalNumber(pointValue);
                        else if (pointKey == "distance_meters")
                            p.distanceMeters = optionalNumber(pointValue);
                        else if (pointKey == "heart_rate_bpm")
                            p.heartRateBpm = optionalNumber(pointValue);
                        else if (pointKey == "cadence_rpm")
                            p.cadenceRpm = optionalNumber(pointValue);
                        else if (pointKey == "speed_mps")
                            p.speedMps = optionalNumber(pointValue);
                        else if (pointKey == "power_watts")
                            p.powerWatts = optionalNumber(pointValue);
                        else if (pointKey == "temperature_c")
                            p.temperatureC = optionalNumber(pointValue);
                        else if (pointKey == "moving")
                            p.moving = get<bool>(pointValue.get_bool());
                        else if (pointKey == "variables")
                            p.variables = scalars(pointValue);
                    }
                }
            }
        }
    }
    return result;
}

namespace {

// Indexed by a byte's unsigned value. Entries past the rows written here are false by aggregate
// initialisation, so those bytes are copied unchanged by the byte loop below.
const bool escaped[256] = {
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    false, false, true, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, true, false, false, false,
};

// Sixteen bytes at a time while none needs an escape; room for 6 per byte is reserved.
char *writeText(char *p, std::string_view text)
{
    *p++ = '"';
    // The 16-byte loop handles the prefix that needs no escaping. The byte loop then finishes from
    // the first byte that does, up to the end of the text.
    const char *s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // max(b, 0x20) == 0x20 holds exactly when b <= 0x20 as an unsigned byte. Removing the equality
    // with space then leaves only bytes below 0x20.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (i + 16 <= n) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // Bytes from 0x80 on are UTF-8 and stay; only controls, quote and backslash escape.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, space), space);
        const __m128i controlOrSpace = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, space), control);
        const __m128i special = _mm_or_si128(controlOrSpace, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        const int mask = _mm_movemask_epi8(special);
        // The store happens before the mask is checked. Any bytes written past the plain prefix
        // are overwritten by the byte loop, and the reserved room of six per byte covers the
        // overrun.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), bytes);
        if (mask == 0) {
            p += 16;
            i += 16;
            continue;
        }
        // Each mask bit marks one byte. The lowest set bit is the first byte needing an escape.
        // Example: 20 bytes with a quote at index 5 give mask bit 5, so p and i advance by 5 and
        // the byte loop escapes the quote and copies bytes 5 to 19.
        const auto plain = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += plain;
        i += plain;
        break;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!escaped[c]) {
            *p++ = static_cast<char>(c);
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *p++ = static_cast<char>(c);
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\r':
            *p++ = 'r';
            break;
        case '\t':
            *p++ = 't';
            break;
        case '\b':
            *p++ = 'b';
            break;
        case '\f':
            *p++ = 'f';
            break;
        default:
            std::snprintf(p, 6, "u%04x", c);
            p += 5;
        }
    }
    *p++ = '"';
    return p;
}

char *writeTime(char *p, Timestamp time)
{
    // Days to civil date (proleptic Gregorian), then the clock.
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    // Division truncates toward zero, so negative times need the correction below. Example: -1 s
    // gives days 0 and rest -1, which becomes day -1 at 86399 s, that is 1969-12-31T23:59:59Z.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Shifts the day count to start at 0000-03-01, so that leap days fall at the end of each year.
    // An era is 400 years, or 146097 days; doe lies in 0..146096 and yoe in 0..399.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, 0 to 11. Example for day 0: z 719468, era 4, doe 135080, yoe
    // 369, doy 306, mp 10, day 1, month 1 and year 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The template supplies both quotes and all separators, 22 bytes in total. The digit pairs
    // overwrite positions 1–4 (year), 6, 9, 12, 15 and 18. Sub-second precision is dropped by the
    // floor.
    std::memcpy(p, "\"0000-00-00T00:00:00Z\"", 22);
    const auto two = [p](int at, std::int64_t v) {
        p[at] = static_cast<char>('0' + v / 10);
        p[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(1, year / 100);
    two(3, year % 100);
    two(6, month);
    two(9, day);
    two(12, rest / 3600);
    two(15, rest / 60 % 60);
    two(18, rest % 60);
    return p + 22;
}

// Copies the bytes without any terminator, so the caller must have reserved room for them.
char *writeLiteral(char *p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

} // namespace

// The fixed 256 bytes cover the key literals, both 22-byte timestamps, the number (at most 32
// bytes) and the quotes around the four texts. Six bytes per text byte covers the worst escape.
// Each metadata pair adds 6 for its two pairs of quotes, the colon and the comma.
std::size_t maxUploadMeasurementSize(const PlainUploadMeasurement &m)
{
    std::size_t size = 256 + 6 * (m.metric.size() + m.textValue.size() + m.unit.size() + m.sourceID.size());
    for (const auto &[key, value] : m.metadata)
        size += 6 + 6 * (key.size() + value.size());
    return size;
}

char *writeUploadMeasurement(char *p, const PlainUploadMeasurement &m)
{
    p = writeLiteral(p, "{\"metric\":");
    p = writeText(p, m.metric);
    p = writeLiteral(p, ",\"value\":");
    // to_chars writes the shortest text that reads back to the same double. The 32-byte limit fits
    // within the fixed allowance.
    p = std::to_chars(p, p + 32, m.value).ptr;
    p = writeLiteral(p, ",\"text_value\":");
    p = writeText(p, m.textValue);
    p = writeLiteral(p, ",\"unit\":");
    p = writeText(p, m.unit);
    p = writeLiteral(p, ",\"start_at\":");
    p = writeTime(p, m.startAt);
    p = writeLiteral(p, ",\"end_at\":");
    p = writeTime(p, m.endAt);
    p = writeLiteral(p, ",\"source_id\":");
    p = writeText(p, m.sourceID);
    p = writeLiteral(p, ",\"metadata\":{");
    // The std::map yields keys in sorted order. The flag puts a comma before every pair but the
    // first, and an empty map writes {}.
    bool first = true;
    for (const auto &[key, value] : m.metadata) {
        if (!first)
            *p++ = ',';
        first = false;
        p = writeText(p, key);
        *p++ = ':';
        p = writeText(p, value);
    }
    // Returns the end of the written text, which carries no NUL terminator.
    return writeLiteral(p, "}}");
}

} // namespace codeclimits
