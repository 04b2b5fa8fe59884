#include "demo-server/ReadingDays.h"

#include <QtEndian>

#include <bit>
#include <utility>

namespace brevaro::demo {

namespace {

constexpr std::int64_t microsPerDay = 86'400'000'000;
// Four little-endian 64-bit fields per value.
constexpr qsizetype packedSize = 32;

void put(char *at, std::int64_t field)
{
    qToLittleEndian(field, at);
}

std::int64_t get(const char *at)
{
    return qFromLittleEndian<std::int64_t>(at);
}

} // namespace

std::int64_t readingDayOf(std::int64_t micros)
{
    return micros >= 0 ? micros / microsPerDay : -((-(micros + 1)) / microsPerDay) - 1;
}

void forEachPackedReading(QByteArrayView packed, const std::function<void(const PackedReading &)> &take)
{
    for (qsizetype at = 0; at + packedSize <= packed.size(); at += packedSize) {
        const char *fields = packed.data() + at;
        take(PackedReading{get(fields), get(fields + 8), std::bit_cast<double>(get(fields + 16)), get(fields + 24)});
    }
}

void ReadingDayPacker::add(QByteArrayView metric, QByteArrayView unit, const PackedReading &reading)
{
    const std::int64_t day = readingDayOf(reading.startAt);
    const bool sameDay = m_part >= 0 && day == m_day && metric == m_metric;
    if (!sameDay || unit != m_unit) {
        finish();
        m_part = sameDay ? m_part + 1 : std::exchange(m_firstPart, 0);
        m_metric = metric.toByteArray();
        m_unit = unit.toByteArray();
        m_day = day;
    }
    const qsizetype at = m_packed.size();
    m_packed.resize(at + packedSize);
    char *fields = m_packed.data() + at;
    put(fields, reading.startAt);
    put(fields + 8, reading.endAt);
    put(fields + 16, std::bit_cast<std::int64_t>(reading.value));
    put(fields + 24, reading.row);
}

void ReadingDayPacker::finish()
{
    if (!m_packed.isEmpty())
        m_write(m_metric, m_day, m_part, m_unit, m_packed);
    m_packed.clear();
}

} // namespace brevaro::demo
