#pragma once

#include "api/KeychainStore.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace brevaro {

// Deletes the session's items of `origin`, this device's bridge tokens of `userID` and the legacy
// leftovers. Tries every deletion (a missing item is no failure) and throws the first failure.
QCoro::Task<void> deleteSessionSecrets(KeychainStore keychain, QString origin, std::optional<QString> userID,
                                       QString deviceID);

} // namespace brevaro
