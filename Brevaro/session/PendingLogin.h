#pragma once

#include "model/MobileLoginTransaction.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace brevaro {

// The keychain text of a pending web login: standard Base64 of a JSON object with the field names
// as keys and "expiresAt" as seconds since 2001-01-01 UTC.
QString encodePendingLogin(const MobileLoginTransaction &transaction);
// Nothing when the text is not valid Base64 or the JSON does not hold a complete transaction.
std::optional<MobileLoginTransaction> decodePendingLogin(const QString &text);

// The code of a callback that belongs to this pending login; throws AuthenticationError when the
// login expired or the callback comes from elsewhere, carries another state or no code.
QString authorizationCode(const MobileLoginTransaction &transaction, const QUrl &callback, Timestamp now);

} // namespace brevaro
