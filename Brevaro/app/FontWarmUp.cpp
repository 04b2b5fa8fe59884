#include "app/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace brevaro {

// Qt's font database calls FcInit() itself on first use; the configuration is made once and kept
// (fontconfig builds it safely when two threads ask at once).
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

} // namespace brevaro
