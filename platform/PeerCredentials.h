#pragma once

#include <QtGlobal>

namespace brevaro {

// True when the process at the other end of the connected local socket runs as this user.
// The kernel reports the peer's user (SO_PEERCRED); anything it cannot report is refused.
bool isSameUserPeer(qintptr socketDescriptor);

} // namespace brevaro
