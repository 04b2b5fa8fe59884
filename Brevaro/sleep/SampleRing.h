#pragma once

#include <algorithm>
#include <cstddef>
// moc (Qt 6.4) cannot parse <concepts>, which <span> pulls in.
#ifndef Q_MOC_RUN
#include <span>
#endif
#include <memory>
#include <vector>

namespace brevaro {

// The newest `capacity` samples, kept without reallocating once sized. The storage is left
// unwritten until samples arrive: a ring of several seconds at the microphone's rate is megabytes
// that an app which never listens should not have to touch.
class SampleRing
{
public:
    void setCapacity(std::size_t capacity)
    {
        m_capacity = std::max<std::size_t>(capacity, 1);
        m_samples = std::make_unique_for_overwrite<float[]>(m_capacity);
        m_start = 0;
        m_size = 0;
    }
    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear()
    {
        m_start = 0;
        m_size = 0;
    }

    void push(std::span<const float> samples)
    {
        const std::size_t cap = m_capacity;
        if (samples.size() >= cap) {
            std::copy(samples.end() - static_cast<std::ptrdiff_t>(cap), samples.end(), m_samples.get());
            m_start = 0;
            m_size = cap;
            return;
        }
        std::size_t end = (m_start + m_size) % cap;
        for (std::size_t copied = 0; copied < samples.size();) {
            const std::size_t run = std::min(samples.size() - copied, cap - end);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(copied), run,
                        m_samples.get() + end);
            copied += run;
            end = (end + run) % cap;
        }
        const std::size_t total = m_size + samples.size();
        if (total > cap) {
            m_start = (m_start + total - cap) % cap;
            m_size = cap;
        } else {
            m_size = total;
        }
    }

    // Replaces `out` with the newest min(count, size) samples, oldest first.
    void copyNewest(std::size_t count, std::vector<float> &out) const
    {
        const std::size_t n = std::min(count, m_size);
        out.resize(n);
        const std::size_t cap = m_capacity;
        std::size_t from = (m_start + m_size - n) % cap;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = m_samples[from];
            from = from + 1 == cap ? 0 : from + 1;
        }
    }

private:
    std::unique_ptr<float[]> m_samples;
    std::size_t m_capacity = 0;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

} // namespace brevaro
