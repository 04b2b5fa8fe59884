#include "demo-server/WorkoutTracks.h"

#include "demo-server/PackedBytes.h"
#include "model/codec/Codec.h"

#include <array>
#include <bit>
#include <optional>
#include <utility>

namespace brevaro::demo {

namespace {

// A packed track: this tag (a JSON track starts with '['), the names and values of the extras,
// the count of points, then each point: its time, a bit for each number it has, those numbers,
// and the count of its extras with the number of each one's name and value.
constexpr char packedTag = '\x01';

// The numbers a point can have, as sent and as answered, in the order of their bits.
using Number = std::pair<std::optional<double> HealthKitWorkoutTrackPoint::*, std::optional<double> WorkoutTrackPoint::*>;
constexpr std::array<Number, 6> numbers{{
    {&HealthKitWorkoutTrackPoint::latitude, &WorkoutTrackPoint::latitude},
    {&HealthKitWorkoutTrackPoint::longitude, &WorkoutTrackPoint::longitude},
    {&HealthKitWorkoutTrackPoint::altitudeMeters, &WorkoutTrackPoint::altitudeMeters},
    {&HealthKitWorkoutTrackPoint::speedMps, &WorkoutTrackPoint::speedMps},
    {&HealthKitWorkoutTrackPoint::heartRateBpm, &WorkoutTrackPoint::heartRateBpm},
    {&HealthKitWorkoutTrackPoint::temperatureC, &WorkoutTrackPoint::temperatureC},
}};

} // namespace

QByteArray packTrack(std::span<const HealthKitWorkoutTrackPoint> points)
{
    packed::TextTable texts;
    QByteArray body;
    packed::putNumber(body, points.size());
    for (const HealthKitWorkoutTrackPoint &point : points) {
        packed::putFixed(body, point.recordedAt.time_since_epoch().count());
        quint64 bits = 0;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            bits |= quint64((point.*numbers[i].first).has_value()) << i;
        packed::putNumber(body, bits);
        for (const Number &number : numbers) {
            if (const std::optional<double> &sent = point.*number.first)
                packed::putFixed(body, std::bit_cast<std::int64_t>(*sent));
        }
        packed::putNumber(body, point.variables.size());
        for (const auto &[name, value] : point.variables) {
            packed::putNumber(body, texts.numberOf(name));
            packed::putNumber(body, texts.numberOf(value));
        }
    }
    QByteArray out(1, packedTag);
    texts.append(out);
    out.append(body);
    return out;
}

std::vector<WorkoutTrackPoint> unpackTrack(QByteArrayView stored)
{
    if (!stored.startsWith(packedTag))
        return json::decode<std::vector<WorkoutTrackPoint>>(stored);
    packed::Reader in(stored, 1);
    const std::vector<QString> texts = packed::TextTable::read(in);
    const auto text = [&] {
        const quint64 number = in.number();
        if (number >= texts.size())
            packed::damaged();
        return texts[number];
    };
    // A point takes at least its time, its bits and its count of extras.
    const quint64 count = in.count(10);
    std::vector<WorkoutTrackPoint> points;
    points.reserve(count);
    for (quint64 sequence = 0; sequence < count; ++sequence) {
        WorkoutTrackPoint &point = points.emplace_back();
        point.sequence = qint64(sequence);
        point.recordedAt = Timestamp(std::chrono::microseconds(in.fixed()));
        const quint64 bits = in.number();
        if (bits >> numbers.size())
            packed::damaged();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (bits & (quint64(1) << i))
                point.*numbers[i].second = std::bit_cast<double>(in.fixed());
        }
        const quint64 extras = in.count(2);
        if (extras == 0)
            continue;
        JSONObject &variables = point.variables.emplace();
        for (quint64 i = 0; i < extras; ++i) {
            QString name = text();
            variables.insert_or_assign(std::move(name), JSONValue(text()));
        }
    }
    if (!in.atEnd())
        packed::damaged();
    return points;
}

} // namespace brevaro::demo
