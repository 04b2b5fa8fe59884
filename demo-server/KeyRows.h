#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace brevaro::demo {

// Memory for a large table, in huge pages where the system gives them: a table of a few hundred
// thousand keys is otherwise touched in for thousands of page faults each time it grows.
void *allocateLarge(std::size_t bytes);
void releaseLarge(void *table, std::size_t bytes);
template <class T>
struct LargeTableAllocator
{
    using value_type = T;
    LargeTableAllocator() = default;
    template <class U>
    LargeTableAllocator(const LargeTableAllocator<U> &) {}

    T *allocate(std::size_t count) { return static_cast<T *>(allocateLarge(count * sizeof(T))); }
    void deallocate(T *table, std::size_t count) { releaseLarge(table, count * sizeof(T)); }
    friend bool operator==(const LargeTableAllocator &, const LargeTableAllocator &) { return true; }
};

// The rows of the uploaded values by a 64-bit hash of their key, held in memory. A unique index on
// the keys themselves was reached at random by every upload: each request of a few hundred values
// changed as many pages of it, which the commit then wrote out. Several keys can share a hash: the
// caller tells their rows apart by the key stored in the row.
class KeyRows
{
public:
    // FNV-1a over the key's UTF-8: stable, since the hashes are stored beside the rows.
    static std::uint64_t hashOf(QByteArrayView key);
    static std::uint64_t hashOf(QStringView key);

    // Taken over as they were stored.
    void load(const std::vector<std::pair<std::uint64_t, std::int64_t>> &rows);

    // The first row of `hash` that `isKey` accepts, or 0 (rows count from 1).
    template <class IsKey>
    std::int64_t find(std::uint64_t hash, IsKey &&isKey) const
    {
        for (std::size_t at = slotOf(hash); m_slots[at].row != 0; at = next(at)) {
            if (m_slots[at].hash == hash && isKey(m_slots[at].row))
                return m_slots[at].row;
        }
        return 0;
    }

    // Asks for the slot of `hash` to be read into the cache: a table of a few hundred thousand keys
    // misses it at nearly every lookup, and a request looks up hundreds of keys one after another.
    void prefetch(std::uint64_t hash) const
    {
        const Slot *slot = m_slots.data() + slotOf(hash);
#if defined(__x86_64__)
        // GCC 12 removes the builtin from the upload loop as dead code (seen at -O2).
        asm volatile("prefetcht0 %0" : : "m"(*slot));
#else
        __builtin_prefetch(slot);
#endif
    }

    // Room for `more` rows: called before a transaction, whose rows then never move.
    void reserve(std::size_t more);
    // A row of the transaction that runs: kept by `keep` once it commits, taken out by `drop`.
    void add(std::uint64_t hash, std::int64_t row);
    void keep() { m_added.clear(); }
    void drop();

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        std::int64_t row = 0; // 0: empty
    };
    std::size_t slotOf(std::uint64_t hash) const { return std::size_t(hash ^ (hash >> 32)) & (m_slots.size() - 1); }
    std::size_t next(std::size_t at) const { return (at + 1) & (m_slots.size() - 1); }
    std::size_t insert(std::uint64_t hash, std::int64_t row);

    // Open addressing, probed in order, at most half full: a lookup touches a cache line or two,
    // where a binary search over the sorted hashes missed the cache at most of its twenty steps.
    using Slots = std::vector<Slot, LargeTableAllocator<Slot>>;
    Slots m_slots = Slots(1024);
    std::size_t m_count = 0;
    // The slots the running transaction filled, in order. A later row never sits in the probe
    // path of an earlier one, so emptying them backwards leaves the others as they were found.
    std::vector<std::size_t> m_added;
};

} // namespace brevaro::demo
