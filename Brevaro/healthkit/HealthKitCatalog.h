#pragma once

#include "platform/healthstore/HealthTypes.h"
#include "platform/healthstore/HealthUnit.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace brevaro {

// One read quantity type: what it is uploaded as.
struct QuantityCatalogRow
{
    QString identifier;
    QString metric;
    HealthUnit unit;
    QString unitText;
};

// One dietary type of the daily nutrition totals.
struct NutritionCatalogRow
{
    QString identifier;
    HealthUnit unit;
    QString nutrientKey;
};

struct WorkoutActivityName
{
    QString slug;
    QString name;
    friend bool operator==(const WorkoutActivityName &, const WorkoutActivityName &) = default;
};

// The version of the read catalogue; a user whose stored version is lower is asked again.
inline constexpr int healthKitReadCatalogVersion = 8;
inline constexpr auto ownSyncIdentifierPrefix = "brevaro:";

// The fixed vocabulary between the health store and the server; built once, never changed.
const std::vector<QuantityCatalogRow> &quantityCatalog();
const std::vector<NutritionCatalogRow> &nutritionCatalog();
const std::vector<std::pair<unsigned, WorkoutActivityName>> &workoutActivityCatalog();
// The metric keys whose samples also feed the workouts.
const QStringList &workoutDetailMetricKeys();

WorkoutActivityName workoutActivity(unsigned rawValue);
QString swimmingStrokeStyleName(int rawValue);
QString sleepValueName(int rawValue);

// The types the app writes and reads, as far as the store knows them.
QList<HealthType> healthKitShareTypes(const HealthTypes &types);
QList<HealthType> healthKitReadTypes(const HealthTypes &types);
// The 28 sync streams in their fixed order: first one per quantity catalogue row, in its order.
const QStringList &healthKitSyncStreamIDs();

inline const QString sleepStreamID = QStringLiteral("category:HKCategoryTypeIdentifierSleepAnalysis");
inline const QString workoutStreamID = QStringLiteral("workouts:v1");
inline const QString nutritionStreamID = QStringLiteral("nutrition:v1");
QString quantityStreamID(const QString &identifier);

// At most `count` elements starting at `offset` (wrapping around, no element twice).
QStringList rotatingWindow(const QStringList &elements, int offset, int count);

} // namespace brevaro
