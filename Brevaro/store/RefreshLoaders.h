#pragma once

#include "api/APIClient.h"
#include "api/DataReloadBatch.h"
#include "model/Timestamp.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <vector>

namespace brevaro {

class TorvaneStore;

// What a refresh run captured when it started. Every loader compares against it before it
// publishes, so nothing reaches a session or user other than the one that asked.
struct RefreshRun
{
    QPointer<TorvaneStore> store;
    QUuid generation;
    std::optional<QString> userID;
    // One client for the whole run; each loader sends with a copy carrying its own stop token.
    APIClient client;
    QString leaderboardPeriod;
    std::optional<QString> leaderboardGroupID;
    Timestamp sleepFrom{};
    Timestamp sleepTo{};
    QString timezone;

    static RefreshRun capture(TorvaneStore &store);
    // Throws CancelledError when stopped, the store is gone, or session or user changed.
    void ensureCurrent(const std::stop_token &stop) const;
};

// The loaders of one refresh run, in the order they start.
std::vector<DataReloadBatch::Reload> refreshLoaders(const RefreshRun &run);

// The device's current time zone identifier, as the server expects it.
QString currentTimeZoneID();

} // namespace brevaro
