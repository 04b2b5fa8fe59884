// Speed of the JSON codec on the hot paths, each beside plain Boost.JSON on the same bytes in
// the same run, so the figures read as ratios:
//  - decoding 5,000 measurements with metadata (a metric history answer),
//  - decoding 20 workouts with 3,600 track points each,
//  - encoding 100,000 HealthKit upload measurements one by one into a reused buffer.
// The *VsLimit benchmarks run the codec and code written by hand for that one payload (the
// limit, in CodecLimits) in alternating rounds on the same bytes; their "ratio" counter is the
// median over rounds of limit time / codec time (1 = as fast as the hand-written code).

#include "model/HealthKitUploadRecords.h"
#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/codec/Codec.h"

#include "CodecLimits.h"

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include <random>

namespace brevaro {
namespace {

// A fixed origin, so every generated payload is the same from run to run.
const Timestamp origin{std::chrono::sys_days{std::chrono::year{2024} / std::chrono::May / 1}};

// Builds 5,000 heart-rate measurements one minute apart, each lasting 30 s, from a fixed seed.
// Each carries three metadata keys, mixing numbers and a string.
QByteArray measurementsJson()
{
    using namespace std::chrono_literals;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> heartRate(45, 180);
    std::vector<Measurement> measurements(5000);
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        Measurement &m = measurements[i];
        m.id = QStringLiteral("m-%1").arg(i);
        m.userId = QStringLiteral("user-42");
        m.metric = QStringLiteral("heart_rate");
        m.value = heartRate(random);
        m.unit = QStringLiteral("count/min");
        m.startAt = origin + std::chrono::seconds(60 * i);
        m.endAt = m.startAt + 30s;
        m.source = QStringLiteral("healthkit");
        // The index is zero-padded to width 4, which fits every index up to 4,999.
        m.sourceId = QStringLiteral("8C2F4E1A-%1-4B7D-9E21-6F0A3C5D7E9B").arg(i, 4, 10, QLatin1Char('0'));
        m.metadata = JSONObject{{QStringLiteral("daily_sample_count"), static_cast<double>(i % 40)},
                                {QStringLiteral("device"), QStringLiteral("Apple Watch")},
                                {QStringLiteral("HKMetadataKeyHeartRateMotionContext"), 1.0}};
    }
    return json::encode(measurements);
}

// Builds 20 one-hour runs, one day apart. Each has 3,600 track points one second apart along a
// line that grows 1e-5 degrees per point, with a little seeded jitter.
QByteArray workoutsJson()
{
    using namespace std::chrono_literals;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-1e-4, 1e-4);
    std::vector<Workout> workouts(20);
    for (std::size_t w = 0; w < workouts.size(); ++w) {
        Workout &workout = workouts[w];
        workout.id = QStringLiteral("w-%1").arg(w);
        workout.source = QStringLiteral("healthkit");
        workout.sourceId = QStringLiteral("source-%1").arg(w);
        workout.name = QStringLiteral("Morgenlauf");
        workout.activityType = QStringLiteral("running");
        workout.startAt = origin + std::chrono::hours(24 * w);
        workout.endAt = workout.startAt + 1h;
        workout.elapsedSeconds = 3600;
        workout.distanceMeters = 10234.5;
        workout.averageHeartRateBpm = 148.2;
        workout.track.emplace(3600);
        for (std::size_t i = 0; i < 3600; ++i) {
            WorkoutTrackPoint &p = (*workout.track)[i];
            p.sequence = static_cast<qint64>(i);
            p.recordedAt = workout.startAt + std::chrono::seconds(i);
            p.latitude = 52.52 + 1e-5 * static_cast<double>(i) + jitter(random);
            p.longitude = 13.405 + 1e-5 * static_cast<double>(i) + jitter(random);
            // The jitter of ±1e-4 is scaled here to ±1 m of altitude, and below to ±0.1 m/s of
            // speed.
            p.altitudeMeters = 34.0 + jitter(random) * 1e4;
            p.distanceMeters = 2.84 * static_cast<double>(i);
            p.heartRateBpm = 140 + static_cast<double>(i % 30);
            p.speedMps = 2.84 + jitter(random) * 1e3;
            p.moving = true;
        }
    }
    return json::encode(workouts);
}

// Builds 100,000 one-minute step samples with whole values from 0 to 400. The index is zero-padded
// to 12 digits in the source ID, plus two string metadata entries.
std::vector<HealthKitMeasurement> uploadMeasurements()
{
    using namespace std::chrono_literals;
    std::mt19937 random(13);
    std::uniform_real_distribution<double> steps(0, 400);
    std::vector<HealthKitMeasurement> measurements(100000);
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        HealthKitMeasurement &m = measurements[i];
        m.metric = QStringLiteral("steps");
        m.value = std::round(steps(random));
        m.unit = QStringLiteral("count");
        m.startAt = origin + std::chrono::seconds(60 * i);
        m.endAt = m.startAt + 60s;
        m.sourceID = QStringLiteral("3F2504E0-4F89-11D3-9A0C-%1").arg(i, 12, 10, QLatin1Char('0'));
        m.metadata = {{QStringLiteral("HKWasUserEntered"), QStringLiteral("0")},
                      {QStringLiteral("source_name"), QStringLiteral("iPhone von Anna")}};
    }
    return measurements;
}

// Boost.JSON's own parser into a DOM, with a monotonic arena on a reused buffer like the codec's.
void parseWithBoost(benchmark::State &state, const QByteArray &json)
{
    // The arena is twice the input size. When it runs out, Boost's monotonic resource takes
    // further memory from its upstream resource.
    std::vector<unsigned char> arena(static_cast<std::size_t>(json.size()) * 2);
    for (auto _ : state) {
        // Creating the resource inside the loop starts every iteration at the front of the same
        // arena.
        boost::json::monotonic_resource resource(arena.data(), arena.size());
        boost::json::value value = boost::json::parse(boost::json::string_view(json.constData(), json.size()),
                                                      boost::json::storage_ptr(&resource));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

// The codec's own parse alone (numbers read exactly), without building records.
void parseWithCodec(benchmark::State &state, const QByteArray &json)
{
    for (auto _ : state) {
        // Only the parse is timed. Passing the root to DoNotOptimize keeps the parse from being
        // dropped.
        json::detail::ParsedJson document(json);
        benchmark::DoNotOptimize(document.root());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_DecodeMeasurements(benchmark::State &state)
{
    // The static payload is built once, however often the benchmark function is run.
    static const QByteArray json = measurementsJson();
    for (auto _ : state) {
        // The same decode call as in the side-by-side benchmark, so the two figures are
        // comparable.
        auto measurements = json::decode<json::EmptyArrayIfNull<Measurement>>(json);
        benchmark::DoNotOptimize(measurements);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_DecodeMeasurements)->Unit(benchmark::kMillisecond);

void BM_BoostParseMeasurements(benchmark::State &state)
{
    static const QByteArray json = measurementsJson();
    parseWithBoost(state, json);
}
BENCHMARK(BM_BoostParseMeasurements)->Unit(benchmark::kMillisecond);

void BM_CodecParseMeasurements(benchmark::State &state)
{
    static const QByteArray json = measurementsJson();
    parseWithCodec(state, json);
}
BENCHMARK(BM_CodecParseMeasurements)->Unit(benchmark::kMillisecond);

void BM_DecodeWorkoutTracks(benchmark::State &state)
{
    static const QByteArray json = workoutsJson();
    for (auto _ : state) {
        auto workouts = json::decode<std::vector<Workout>>(json);
        benchmark::DoNotOptimize(workouts);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_DecodeWorkoutTracks)->Unit(benchmark::kMillisecond);

void BM_BoostParseWorkoutTracks(benchmark::State &state)
{
    static const QByteArray json = workoutsJson();
    parseWithBoost(state, json);
}
BENCHMARK(BM_BoostParseWorkoutTracks)->Unit(benchmark::kMillisecond);

void BM_CodecParseWorkoutTracks(benchmark::State &state)
{
    static const QByteArray json = workoutsJson();
    parseWithCodec(state, json);
}
BENCHMARK(BM_CodecParseWorkoutTracks)->Unit(benchmark::kMillisecond);

// As the upload splitter does it: every element encoded once into one reused buffer.
void BM_EncodeUploadMeasurements(benchmark::State &state)
{
    static const std::vector<HealthKitMeasurement> measurements = uploadMeasurements();
    std::string buffer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // One buffer serves all iterations. Every element is preceded by a comma, so the text
        // holds 100,000 commas along with the encodings.
        buffer.clear();
        for (const HealthKitMeasurement &m : measurements) {
            buffer.push_back(',');
            json::encodeAppend(buffer, m);
        }
        // The size is taken from the last iteration, and every iteration writes the same text.
        bytes = buffer.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeUploadMeasurements)->Unit(benchmark::kMillisecond);

// Plain Boost.JSON serialising the same measurements, already held as a DOM.
void BM_BoostSerializeUploadMeasurements(benchmark::State &state)
{
    static const std::vector<HealthKitMeasurement> measurements = uploadMeasurements();
    // The DOM is built from the codec's own encoding before timing, so only the serialisation is
    // measured.
    const boost::json::value dom = boost::json::parse(json::encode(measurements).toStdString());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = boost::json::serialize(dom);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BoostSerializeUploadMeasurements)->Unit(benchmark::kMillisecond);

// Sorts a copy. An odd count gives the middle value and an even count the mean of the two middle
// values: for example, 1, 3, 5, 7 gives 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round runs both, in turns first; the counters are medians over the rounds.
template <class Codec, class Limit>
void sideBySide(benchmark::State &state, Codec codec, Limit limit)
{
    using Clock = std::chrono::steady_clock;
    // Times one call of `run`, in milliseconds.
    const auto timed = [](auto &&run) {
        const auto start = Clock::now();
        run();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    std::vector<double> codecTimes;
    std::vector<double> limitTimes;
    // The order alternates, so neither side always runs second with the other's warm caches.
    bool codecFirst = true;
    for (auto _ : state) {
        double codecTime = 0;
        double limitTime = 0;
        if (codecFirst) {
            codecTime = timed(codec);
            limitTime = timed(limit);
        } else {
            limitTime = timed(limit);
            codecTime = timed(codec);
        }
        codecFirst = !codecFirst;
        // Below 1 the codec is slower. For example, a limit of 2 ms against a codec time of 4 ms
        // gives 0.5.
        ratios.push_back(limitTime / codecTime);
        codecTimes.push_back(codecTime);
        limitTimes.push_back(limitTime);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["codec_ms"] = median(codecTimes);
    state.counters["limit_ms"] = median(limitTimes);
}

std::string_view bytesOf(const QByteArray &json) { return {json.constData(), static_cast<std::size_t>(json.size())}; }

void BM_DecodeMeasurementsVsLimit(benchmark::State &state)
{
    static const QByteArray json = measurementsJson();
    // The hand-written decoder must read all 5,000 records. If it does not, the benchmark is
    // marked skipped before any round runs.
    if (codeclimits::decodeMeasurements(bytesOf(json)).size() != 5000)
        state.SkipWithError("the limit read another payload");
    sideBySide(
        state,
        [] {
            auto measurements = json::decode<json::EmptyArrayIfNull<Measurement>>(json);
            benchmark::DoNotOptimize(measurements);
        },
        [] {
            auto measurements = codeclimits::decodeMeasurements(bytesOf(json));
            benchmark::DoNotOptimize(measurements);
        });
}
// 60 rounds, 30 in each order.
BENCHMARK(BM_DecodeMeasurementsVsLimit)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_DecodeWorkoutTracksVsLimit(benchmark::State &state)
{
    static const QByteArray json = workoutsJson();
    // The hand-written decoder must read all 20 workouts before it is timed.
    if (codeclimits::decodeWorkouts(bytesOf(json)).size() != 20)
        state.SkipWithError("the limit read another payload");
    sideBySide(
        state,
        [] {
            auto workouts = json::decode<std::vector<Workout>>(json);
            benchmark::DoNotOptimize(workouts);
        },
        [] {
            auto workouts = codeclimits::decodeWorkouts(bytesOf(json));
            benchmark::DoNotOptimize(workouts);
        });
}
// 20 rounds, 10 in each order.
BENCHMARK(BM_DecodeWorkoutTracksVsLimit)->Iterations(20)->Unit(benchmark::kMillisecond);

// The limit writes plain std::string copies of the same records; both write the same text.
void BM_EncodeUploadMeasurementsVsLimit(benchmark::State &state)
{
    static const std::vector<HealthKitMeasurement> measurements = uploadMeasurements();
    // The plain copies are made once, outside timing, from the same records the codec encodes.
    static const std::vector<codeclimits::PlainUploadMeasurement> plain = [] {
        std::vector<codeclimits::PlainUploadMeasurement> copies;
        for (const HealthKitMeasurement &m : measurements) {
            codeclimits::PlainUploadMeasurement &copy = copies.emplace_back();
            copy.metric = m.metric.toStdString();
            copy.value = m.value;
            copy.textValue = m.textValue.toStdString();
            copy.unit = m.unit.toStdString();
            copy.startAt = m.startAt;
            copy.endAt = m.endAt;
            copy.sourceID = m.sourceID.toStdString();
            for (const auto &[key, value] : m.metadata)
                copy.metadata.emplace(key.toStdString(), value.toStdString());
        }
        return copies;
    }();
    std::string codecBuffer;
    std::vector<char> limitBuffer;
    std::size_t limitSize = 0;
    const auto encodeWithCodec = [&] {
        codecBuffer.clear();
        for (const HealthKitMeasurement &m : measurements) {
            codecBuffer.push_back(',');
            json::encodeAppend(codecBuffer, m);
        }
        benchmark::DoNotOptimize(codecBuffer.data());
    };
    // Written through a pointer into a buffer kept between rounds, each element's worst case
    // reserved once.
    const auto encodeByHand = [&] {
        std::size_t used = 0;
        for (const codeclimits::PlainUploadMeasurement &m : plain) {
            // One byte for the comma plus the record's worst case, checked before any byte of the
            // record is written.
            const std::size_t room = 1 + codeclimits::maxUploadMeasurementSize(m);
            // `used` never exceeds the buffer's size, so the subtraction is never negative. The
            // buffer grows to whichever is larger: double its size or exactly what is needed. For
            // example, an empty buffer and 200 bytes of room give 200.
            if (limitBuffer.size() - used < room)
                limitBuffer.resize(std::max(limitBuffer.size() * 2, used + room));
            // The pointer is taken after any resize, since a resize can move the storage.
            char *p = limitBuffer.data() + used;
            *p++ = ',';
            // The writer returns the end of what it wrote, and the new fill level is measured from
            // the buffer's start.
            used = static_cast<std::size_t>(codeclimits::writeUploadMeasurement(p, m) - limitBuffer.data());
        }
        limitSize = used;
        benchmark::DoNotOptimize(limitBuffer.data());
    };
    // One untimed run of each fills both buffers. Their texts must then match byte for byte, or
    // the benchmark is marked skipped.
    encodeWithCodec();
    encodeByHand();
    if (codecBuffer != std::string_view(limitBuffer.data(), limitSize))
        state.SkipWithError("the limit writes another text");
    sideBySide(state, encodeWithCodec, encodeByHand);
}
// 30 rounds, 15 in each order.
BENCHMARK(BM_EncodeUploadMeasurementsVsLimit)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brevaro

BENCHMARK_MAIN();
