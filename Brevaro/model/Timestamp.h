#pragma once

#include <chrono>

namespace brevaro {

// The one time type of every record: a UTC instant with microsecond resolution.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

} // namespace brevaro
