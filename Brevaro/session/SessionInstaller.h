#pragma once

#include "session/SessionServices.h"

#include <memory>

namespace brevaro {

class TorvaneStore;

// Hands the store its sign-in services and fills the store's session hooks (sign-out deletions,
// renewal, invitation, push, bridge token, background restore). Called once, right after the
// store is made.
void installSession(TorvaneStore &store, std::shared_ptr<SessionServices> services);

} // namespace brevaro
