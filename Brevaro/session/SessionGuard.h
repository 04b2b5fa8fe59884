#pragma once

#include "async/Errors.h"
#include "session/SessionManager.h"

#include <QPointer>

namespace brevaro {

// After a suspension: the work ends as cancelled when the session manager (and with it the store's
// session feature) is gone. The store outlives the manager.
inline void ensureAlive(const QPointer<SessionManager> &manager)
{
    if (!manager)
        throw CancelledError();
}

} // namespace brevaro
