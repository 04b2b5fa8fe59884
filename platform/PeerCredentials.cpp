/*
 * Asks the kernel for the peer's credentials on a connected Unix socket and compares the peer's
 * user id with this process's effective one.
 */
#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace brevaro {

bool isSameUserPeer(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed call or a short answer counts as a foreign peer.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    return credentials.uid == geteuid();
}

} // namespace brevaro
