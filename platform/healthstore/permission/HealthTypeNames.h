#pragma once

#include <QString>

namespace brevaro {

// The German name of a health-store type as the permission page shows it; the identifier itself
// for types without one.
QString healthTypeDisplayName(const QString &identifier);

} // namespace brevaro
