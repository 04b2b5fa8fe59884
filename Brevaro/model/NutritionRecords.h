#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <map>
#include <optional>

namespace brevaro {

// Nutrient amounts by code; the code names nutrient and unit ("vitamin_b12_ug") and travels as is.
using Micronutrients = std::map<QString, double>;

// One logged food or meal.
struct NutritionEntry
{
    QString id;
    std::optional<QString> userId;
    Timestamp loggedAt{};
    QString meal;
    QString foodName;
    double quantityG = 0;
    double caloriesKcal = 0;
    double proteinG = 0;
    double carbsG = 0;
    double fatG = 0;
    double fiberG = 0;
    std::optional<Micronutrients> micronutrients;
    std::optional<QString> source;

    // What the entry form starts from. The id stays empty until the server has stored it, and
    // the empty micronutrient map is present so that it is sent as {}.
    static NutritionEntry newEntry(Timestamp loggedAt)
    {
        NutritionEntry entry;
        entry.loggedAt = loggedAt;
        entry.meal = QStringLiteral("breakfast");
        entry.micronutrients = Micronutrients{};
        return entry;
    }

    friend bool operator==(const NutritionEntry &, const NutritionEntry &) = default;
};
BOOST_DESCRIBE_STRUCT(NutritionEntry, (),
                      (id, userId, loggedAt, meal, foodName, quantityG, caloriesKcal, proteinG,
                       carbsG, fatG, fiberG, micronutrients, source))

// The totals of one calendar day; `date` is "yyyy-MM-dd" in the requested time zone.
struct NutritionSummary
{
    QString date;
    double caloriesKcal = 0;
    double proteinG = 0;
    double carbsG = 0;
    double fatG = 0;
    double fiberG = 0;
    std::optional<Micronutrients> micronutrients;

    friend bool operator==(const NutritionSummary &, const NutritionSummary &) = default;
};
BOOST_DESCRIBE_STRUCT(NutritionSummary, (),
                      (date, caloriesKcal, proteinG, carbsG, fatG, fiberG, micronutrients))

} // namespace brevaro
