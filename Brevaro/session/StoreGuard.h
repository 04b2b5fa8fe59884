#pragma once

#include "async/Errors.h"
#include "store/TorvaneStore.h"

#include <QPointer>

namespace brevaro {

// After a suspension: the work ends as cancelled when the store is gone.
inline void ensureAlive(const QPointer<TorvaneStore> &store)
{
    if (!store)
        throw CancelledError();
}

} // namespace brevaro
