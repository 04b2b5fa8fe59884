#include "async/Errors.h"
#include "model/StatusRecords.h"
#include "store/TorvaneStore.h"

namespace brevaro {

QCoro::Task<void> TorvaneStore::syncDemoData()
{
    // Whether demo data may be loaded is the server's decision.
    QPointer<TorvaneStore> self(this);
    const APIClient client = apiClient();
    co_await client.loadDemoData();
    if (!self)
        throw CancelledError();
    co_await refreshData();
}

std::optional<MetricDefinition> TorvaneStore::definition(const QString &key) const
{
    for (const MetricDefinition &entry : definitions()) {
        if (entry.key == key)
            return entry;
    }
    return std::nullopt;
}

} // namespace brevaro
