#pragma once

#include <QString>

namespace brevaro {

// German texts written as literals: UTF-8 ("…") or UTF-16 (u"…").
inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

} // namespace brevaro
