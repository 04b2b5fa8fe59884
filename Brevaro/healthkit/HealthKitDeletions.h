#pragma once

#include "api/APIClient.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <stop_token>

namespace brevaro {

class HealthKitWriter;
class TorvaneStore;

// Carries out the server's deletion orders one after the other, each acknowledged on its own;
// the first failure ends the step (after its failed acknowledgement) and is thrown.
QCoro::Task<void> syncHealthKitDeletions(HealthKitWriter &writer, APIClient client);

// The guard between the sync's steps: throws CancelledError when the work was stopped, the
// session changed, nobody is signed in or this device is not the master.
void checkHealthKitSyncContinues(const TorvaneStore &store, const QUuid &generation, bool isMasterDevice,
                                 std::stop_token stop);

} // namespace brevaro
