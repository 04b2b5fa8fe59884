#pragma once

#include "demo-server/DemoReplies.h"
#include "demo-server/HealthViews.h"

#include "model/Timestamp.h"

#include <QTimeZone>

#include <optional>

// Query items read strictly: a malformed one ends the request with 400.
namespace brevaro::demo {

// Absent: the fallback. Not a whole number within [low, high]: 400.
int intItem(const HttpRequest &request, const QString &name, int fallback, int low, int high);
// An ISO-8601 instant, or a day "yyyy-MM-dd" taken as its start in `zone`.
std::optional<Timestamp> timeItem(const HttpRequest &request, const QString &name, const QTimeZone &zone);
TimeWindow windowOf(const HttpRequest &request, const QTimeZone &zone);
bool flagItem(const HttpRequest &request, const QString &name);

} // namespace brevaro::demo
