#pragma once

#include <QString>

#include <boost/describe.hpp>

// The rows the nutrition screen shows. Colours travel as "#rrggbb" text.
namespace brevaro::nutrition {

// One line of the "Tagesbilanz" card: consumed against the profile's target.
struct MacroRow
{
    QString title;
    QString valueText;
    bool hasTarget = false;
    // consumed ÷ target, capped at 1.25 (the bar's total is 1)
    double progress = 0;
    QString color;
    bool operator==(const MacroRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(MacroRow, (), (title, valueText, hasTarget, progress, color))

// One bar of today's micronutrient chart.
struct MicronutrientRow
{
    QString key;
    QString label;
    double amount = 0;
    QString amountText;
    // The bar's length against the longest bar, 0…1.
    double fraction = 0;
    bool operator==(const MicronutrientRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(MicronutrientRow, (), (key, label, amount, amountText, fraction))

// One logged food of "Letzte Einträge".
struct EntryRow
{
    QString id;
    QString foodName;
    QString caption;
    QString caloriesText;
    QString proteinText;
    bool showsDivider = false;
    bool operator==(const EntryRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(EntryRow, (), (id, foodName, caption, caloriesText, proteinText, showsDivider))

// An entry of the meal picker: the code it chooses and its German label.
struct MealOption
{
    QString code;
    QString label;
    bool operator==(const MealOption &) const = default;
};
BOOST_DESCRIBE_STRUCT(MealOption, (), (code, label))

} // namespace brevaro::nutrition
