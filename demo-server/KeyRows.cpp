/*
 * Keeps an open-addressing table from key hashes to row numbers, placed in huge pages once it is
 * big enough. Loading, reserving and inserting all place rows by linear probing from `slotOf`.
 * During a transaction, `add` records each slot it fills, so `drop` can empty exactly those slots
 * and `keep` can forget them.
 */
#include "demo-server/KeyRows.h"

#include <QtGlobal>

#include <sys/mman.h>

#include <bit>
#include <cstdlib>
#include <new>
#include <utility>

namespace brevaro::demo {

namespace {

// 2 MiB: smaller tables use plain `operator new`.
constexpr std::size_t hugePage = 2 * 1024 * 1024;

} // namespace

void *allocateLarge(std::size_t bytes)
{
    if (bytes < hugePage)
        return ::operator new(bytes);
    // `aligned_alloc` needs a size that is a multiple of the alignment, so 3 MiB is rounded up to
    // 4 MiB.
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void *table = std::aligned_alloc(hugePage, rounded);
    if (!table)
        throw std::bad_alloc();
    ::madvise(table, rounded, MADV_HUGEPAGE);
    return table;
}

void releaseLarge(void *table, std::size_t bytes)
{
    // The same byte count as the allocation must be passed here, or the wrong deallocator is
    // chosen.
    if (bytes < hugePage)
        ::operator delete(table);
    else
        std::free(table);
}

std::uint64_t KeyRows::hashOf(QByteArrayView key)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : key) {
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t KeyRows::hashOf(QStringView key)
{
    // Keys are ASCII (ids, metric names, times) but for the odd source's id: their UTF-8 is their
    // characters, hashed without making it.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const QChar c : key) {
        // A non-ASCII key is rehashed over its full UTF-8, so it gets the same hash as the
        // byte-view overload.
        if (c.unicode() >= 0x80)
            return hashOf(QByteArrayView(key.toUtf8()));
        hash ^= c.unicode();
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void KeyRows::load(const std::vector<std::pair<std::uint64_t, std::int64_t>> &rows)
{
    // Keeps the current table size and empties every slot before the reload.
    m_slots.assign(m_slots.size(), Slot{});
    m_count = 0;
    m_added.clear();
    reserve(rows.size());
    for (const auto &[hash, row] : rows)
        insert(hash, row);
}

void KeyRows::add(std::uint64_t hash, std::int64_t row)
{
    // Relies on an earlier `reserve`: the table must stay at most half full for probing to end.
    Q_ASSERT((m_count + 1) * 2 <= m_slots.size());
    m_added.push_back(insert(hash, row));
}

void KeyRows::drop()
{
    for (auto at = m_added.rbegin(); at != m_added.rend(); ++at)
        m_slots[*at] = Slot{};
    m_count -= m_added.size();
    m_added.clear();
}

std::size_t KeyRows::insert(std::uint64_t hash, std::int64_t row)
{
    std::size_t at = slotOf(hash);
    // Row 0 marks an empty slot, so stored rows must be nonzero.
    while (m_slots[at].row != 0)
        at = next(at);
    m_slots[at] = {hash, row};
    ++m_count;
    return at;
}

void KeyRows::reserve(std::size_t more)
{
    Q_ASSERT(m_added.empty());
    // For example, 300 rows give bit_ceil(600) = 1024 slots, and a power of two lets `slotOf` mask
    // instead of divide.
    const std::size_t wanted = std::bit_ceil((m_count + more) * 2);
    if (wanted <= m_slots.size())
        return;
    // Growing rehashes every row into the new table, because slot positions depend on the table
    // size.
    Slots before = std::exchange(m_slots, Slots(wanted));
    m_count = 0;
    for (const Slot &slot : before) {
        if (slot.row != 0)
            insert(slot.hash, slot.row);
    }
}

} // namespace brevaro::demo
