#pragma once

#include <chrono>

namespace brevaro {

// The one time type of every record: a UTC instant with microsecond resolution.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// The system clock's time as a Timestamp: the default wall clock of whatever takes one.
inline Timestamp systemNow()
{
    return std::chrono::time_point_cast<Timestamp::duration>(std::chrono::system_clock::now());
}

} // namespace brevaro
