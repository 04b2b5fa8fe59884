// libFuzzer target over the JSON decoder: any input must end in a record or a DecodingError,
// never a crash, a sanitizer report or another exception; what decodes must encode again; and
// what the stream path takes, the DOM path reads the same (the DOM path is the reference).

#include "model/HealthKitUploadRecords.h"
#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/codec/Codec.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace brevaro;
using namespace brevaro::json;

template <class T>
const T &writable(const T &value)
{
    return value;
}

template <class E>
const std::vector<E> &writable(const EmptyArrayIfNull<E> &list)
{
    return list.values; // only ever decoded; its elements are written
}

template <class T>
std::string written(const T &value, KeyStyle style)
{
    std::string out;
    encodeAppend(out, writable(value), style); // a decoded record holds nothing unwritable
    return out;
}

template <class T>
void decodeAndWriteBack(QByteArrayView bytes, KeyStyle style)
{
    T streamed{};
    const bool taken = detail::stream::tryDecode(bytes, style, streamed);
    try {
        const T value = detail::decodeWithDom<T>(bytes, style);
        if (taken && written(streamed, style) != written(value, style))
            __builtin_trap();
        (void)toVariant(value);
    } catch (const DecodingError &error) {
        if (taken)
            __builtin_trap(); // the stream path took a body the DOM path rejects
        (void)describeDecodingError(error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // A free-form value reads back as the same value after writing.
    try {
        const JSONValue value = decode<JSONValue>(bytes);
        if (!(decode<JSONValue>(encode(value)) == value))
            __builtin_trap();
    } catch (const DecodingError &error) {
        (void)describeDecodingError(error);
    }
    decodeAndWriteBack<JSONValue>(bytes, KeyStyle::snakeCase);

    decodeAndWriteBack<EmptyArrayIfNull<Measurement>>(bytes, KeyStyle::snakeCase);
    decodeAndWriteBack<MeasurementSeries>(bytes, KeyStyle::snakeCase);
    decodeAndWriteBack<std::optional<Workout>>(bytes, KeyStyle::snakeCase);
    decodeAndWriteBack<SleepNights>(bytes, KeyStyle::snakeCase);
    decodeAndWriteBack<HealthKitImport>(bytes, KeyStyle::snakeCase);
    decodeAndWriteBack<std::vector<WorkoutTrackPoint>>(bytes, KeyStyle::asDeclared);
    return 0;
}
