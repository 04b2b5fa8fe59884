#include "api/DataReloadBatch.h"

#include "async/BoundedGroup.h"
#include "async/Errors.h"

namespace brevaro::DataReloadBatch {

QCoro::Task<void> run(std::chrono::milliseconds timeout, int maxConcurrent, std::vector<Reload> operations,
                      std::stop_token caller, Clock &clock)
{
    throwIfStopped(caller);
    QCoro::Task<void> group = runBoundedGroup(std::move(operations), maxConcurrent, timeout, std::move(caller), clock);
    co_await group;
}

} // namespace brevaro::DataReloadBatch
