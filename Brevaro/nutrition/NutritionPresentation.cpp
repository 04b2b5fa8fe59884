/*
 * Pure functions that turn the nutrition lists and the user profile into display rows. The day key
 * for "today" picks one daily summary, which feeds the four macro rows and the micronutrient bars.
 * Logged entries are trimmed to a fixed count and captioned. Nothing keeps state between calls;
 * each result depends only on its arguments and the shared formatting helpers.
 */
#include "nutrition/NutritionPresentation.h"

#include "model/Iso8601.h"
#include "ui/AppColors.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/StatusLabels.h"

#include <algorithm>

namespace brevaro::nutrition {

namespace {

constexpr std::size_t shownEntries = 30;
constexpr double progressCap = 1.25;

// Qt's HexRgb name is "#rrggbb" with no alpha, the text form the row structs carry colours in.
QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

QString todayKey(const QDateTime &now, const QTimeZone &zone)
{
    // The date is read after converting to `zone`. An instant late in the evening UTC can
    // therefore already fall on the next calendar day in a zone ahead of UTC. An invalid date
    // prints as "0000-00-00".
    const QDate date = now.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", date.isValid() ? date.year() : 0, date.isValid() ? date.month() : 0,
                             date.isValid() ? date.day() : 0);
}

std::optional<NutritionSummary> summaryFor(const std::vector<NutritionSummary> &days, const QString &key)
{
    // This is a linear scan. With duplicate dates the earliest one in the vector wins, and an
    // empty vector yields nullopt.
    const auto found = std::find_if(days.begin(), days.end(), [&](const NutritionSummary &d) { return d.date == key; });
    if (found == days.end())
        return std::nullopt;
    return *found;
}

QString targetValueText(double consumed, double target, const QString &unit)
{
    if (target > 0)
        return formatNumber(consumed) + QStringLiteral(" / ") + formatNumber(target) + u' ' + unit;
    return formatNumber(consumed) + u' ' + unit;
}

double targetProgress(double consumed, double target)
{
    // Writing the test as !(target > 0) makes zero, negative and NaN targets all return 0 instead
    // of dividing. For example, 2500 of 2000 gives 1.25, 3000 of 2000 is also capped at 1.25, and
    // a negative consumed amount clamps to 0.
    if (!(target > 0))
        return 0;
    return std::clamp(consumed / target, 0.0, progressCap);
}

std::vector<MacroRow> macroRows(const std::optional<NutritionSummary> &today, const UserProfile &profile)
{
    // Without a summary for today, a default-constructed one stands in, so all four rows still
    // appear with their targets.
    const NutritionSummary day = today.value_or(NutritionSummary{});
    struct Line
    {
        QString title;
        QString unit;
        double consumed;
        double target;
        QColor color;
    };
    // The array order is the display order: calories, protein, carbohydrates, fat.
    const Line lines[] = {
        {QStringLiteral("Kalorien"), QStringLiteral("kcal"), day.caloriesKcal, profile.calorieTarget,
         AppColors::accentGreen()},
        {QStringLiteral("Protein"), QStringLiteral("g"), day.proteinG, profile.proteinTarget, QColor(0x00, 0x7a, 0xff)},
        {QStringLiteral("Kohlenhydrate"), QStringLiteral("g"), day.carbsG, profile.carbTarget, AppColors::warningOrange()},
        {QStringLiteral("Fett"), QStringLiteral("g"), day.fatG, profile.fatTarget, QColor(0xaf, 0x52, 0xde)},
    };
    std::vector<MacroRow> rows;
    for (const Line &line : lines) {
        // hasTarget uses the same target > 0 test as the text and progress helpers, so all three
        // agree on whether a target exists.
        rows.push_back({line.title, targetValueText(line.consumed, line.target, line.unit), line.target > 0,
                        targetProgress(line.consumed, line.target), colorText(line.color)});
    }
    return rows;
}

QString micronutrientLabel(const QString &key)
{
    static const std::pair<const char16_t *, const char16_t *> known[] = {
        {u"vitamin_d_ug", u"Vitamin D (µg)"},
        {u"magnesium_mg", u"Magnesium (mg)"},
        {u"iron_mg", u"Eisen (mg)"},
        {u"vitamin_b12_ug", u"Vitamin B12 (µg)"},
    };
    // Keys must match one of the four known ones exactly, case included; anything else falls back
    // to capitalising the key's words.
    for (const auto &[code, label] : known) {
        if (key == QStringView(code))
            return QString::fromUtf16(label);
    }
    return capitalizedWords(key);
}

std::vector<MicronutrientRow> micronutrientRows(const Micronutrients &amounts)
{
    // std::map keeps its keys in order of their UTF-16 code units: the plain text order.
    double longest = 0;
    // The longest amount starts at 0, so with only zero or negative amounts every fraction is 0.
    // For example, amounts 5 and 20 give fractions 0.25 and 1.
    for (const auto &[key, amount] : amounts)
        longest = std::max(longest, amount);
    std::vector<MicronutrientRow> rows;
    for (const auto &[key, amount] : amounts) {
        rows.push_back({key, micronutrientLabel(key), amount, formatNumber(amount),
                        longest > 0 ? std::clamp(amount / longest, 0.0, 1.0) : 0.0});
    }
    return rows;
}

int micronutrientChartHeight(int bars)
{
    // Each bar adds 42 units, with a floor of 150: 3 bars give 126, which is raised to 150, while
    // 5 bars give 210.
    return std::max(42 * bars, 150);
}

QString entryCaption(const NutritionEntry &entry, const QTimeZone &zone)
{
    const QDateTime at = toQDateTime(entry.loggedAt).toTimeZone(zone);
    QString caption = mealTypeLabel(entry.meal) + QStringLiteral(" · ");
    // Only a source of exactly "apple_health" adds the extra segment; a missing source adds
    // nothing.
    if (entry.source && *entry.source == u"apple_health")
        caption += QStringLiteral("Apple Health · ");
    return caption + formatDateTime(at, DateStyle::Abbreviated, TimeStyle::Shortened);
}

std::vector<EntryRow> entryRows(const std::vector<NutritionEntry> &entries, const QTimeZone &zone)
{
    const std::size_t count = std::min(entries.size(), shownEntries);
    std::vector<EntryRow> rows;
    rows.reserve(count);
    // The id is taken from the trimmed list, so with more than 30 entries the 30th shown row loses
    // its divider. The comparison is by id, so any shown row sharing that id also gets no divider.
    const QString lastID = count > 0 ? entries[count - 1].id : QString();
    for (std::size_t i = 0; i < count; ++i) {
        const NutritionEntry &entry = entries[i];
        rows.push_back({entry.id, entry.foodName, entryCaption(entry, zone),
                        formatNumber(entry.caloriesKcal) + QStringLiteral(" kcal"),
                        QStringLiteral("P ") + formatNumber(entry.proteinG) + QStringLiteral(" g"), entry.id != lastID});
    }
    return rows;
}

std::vector<MealOption> mealOptions()
{
    std::vector<MealOption> options;
    // The order is fixed. The codes are what the sheet stores; the labels come from mealTypeLabel.
    for (const char *code : {"breakfast", "lunch", "dinner", "snack"}) {
        const QString text = QString::fromLatin1(code);
        options.push_back({text, mealTypeLabel(text)});
    }
    return options;
}

} // namespace brevaro::nutrition
