#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <tuple>

namespace brevaro::demo {

// The values of one metric on one UTC day as the chart and day reads walk them, packed into a blob
// per run of one unit: a two-year chart reads some 700 blobs instead of stepping 150,000 index
// entries one by one.
struct PackedReading
{
    std::int64_t startAt = 0; // microseconds since 1970, as stored
    std::int64_t endAt = 0;
    double value = 0;
    std::int64_t row = 0;
};

// A packed value with its metric's unit, ordered as the reads take a metric's values: by start,
// end, value, unit (its bytes) and row.
struct UnitReading
{
    QByteArray unit;
    PackedReading reading;

    friend bool operator<(const UnitReading &a, const UnitReading &b)
    {
        const PackedReading &x = a.reading, &y = b.reading;
        return std::tie(x.startAt, x.endAt, x.value, a.unit, x.row) < std::tie(y.startAt, y.endAt, y.value, b.unit, y.row);
    }
};

// The UTC day a time falls on, counted from 1970 (negative before).
std::int64_t readingDayOf(std::int64_t micros);

// Calls `take` for each value of a packed blob, in its order.
void forEachPackedReading(QByteArrayView packed, const std::function<void(const PackedReading &)> &take);

// Packs one metric's values fed in reading order into runs of one day and one unit; hands each
// finished run to `write` (the metric, its day, the run's number within the day, the unit and the
// packed values). Runs are written when the next one starts and at `finish()`. The runs of a day
// follow each other in reading order; more than one can have the same unit.
class ReadingDayPacker
{
public:
    using Write = std::function<void(QByteArrayView metric, std::int64_t day, int part, QByteArrayView unit,
                                     const QByteArray &packed)>;
    explicit ReadingDayPacker(Write write) : m_write(std::move(write)) {}

    void add(QByteArrayView metric, QByteArrayView unit, const PackedReading &reading);
    // The part the next day fed in starts with: after the parts a day already has.
    void startNextDayAt(int part) { m_firstPart = part; }
    void finish();

private:
    Write m_write;
    QByteArray m_metric;
    QByteArray m_unit;
    std::int64_t m_day = 0;
    int m_part = -1;
    int m_firstPart = 0;
    QByteArray m_packed;
};

} // namespace brevaro::demo
