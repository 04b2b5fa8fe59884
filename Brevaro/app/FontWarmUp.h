#pragma once

#include <thread>

namespace brevaro {

// Reads the system's font configuration and font caches (fontconfig) on a thread of its own while
// the app is being built, so that the splash's first text does not wait for them. Joined when
// destroyed.
class FontWarmUp
{
public:
    FontWarmUp();

private:
    std::jthread m_thread;
};

} // namespace brevaro
