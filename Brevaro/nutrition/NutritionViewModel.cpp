/*
 * Recomputes every nutrition display value whenever the feature's daily summaries, its logged
 * entries or the store's profile change, and exposes the results as QML properties and row lists.
 * It also opens and closes the entry sheet, creating a new sheet model for each opening and
 * closing it when the sheet asks.
 */
#include "nutrition/NutritionViewModel.h"

#include "model/Iso8601.h"
#include "nutrition/NutritionFeature.h"
#include "nutrition/NutritionPresentation.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"

namespace brevaro {

NutritionViewModel::NutritionViewModel(NutritionFeature &feature, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_feature(feature)
    , m_clock(std::move(clock))
{
    connect(&m_feature, &NutritionFeature::nutritionDailyChanged, this, &NutritionViewModel::refresh);
    connect(&m_feature, &NutritionFeature::nutritionEntriesChanged, this, &NutritionViewModel::refresh);
    connect(&m_feature.store(), &TorvaneStore::profileChanged, this, &NutritionViewModel::refresh);
    // This initial pass fills the properties before any signal arrives.
    refresh();
}

int NutritionViewModel::micronutrientChartHeight() const
{
    // With no rows the height still gets the 150 floor.
    return nutrition::micronutrientChartHeight(int(m_micronutrients.rows().size()));
}

void NutritionViewModel::refresh()
{
    const auto &days = m_feature.nutritionDaily();
    const UserProfile &profile = m_feature.store().profile();
    // The key is recomputed from the clock on every refresh, so a refresh after midnight picks the
    // new day.
    const std::optional<NutritionSummary> today =
        nutrition::summaryFor(days, nutrition::todayKey(m_clock.dateTime(), m_clock.zone()));

    // hasDays reflects the whole list, even when today has no summary.
    m_hasDays = !days.empty();
    m_trend.setValues(days);
    m_trend.setTarget(profile.calorieTarget);
    m_macros.setRows(nutrition::macroRows(today, profile));
    // Without a summary for today, fibre shows as 0 g.
    m_fiberText = formatNumber(today ? today->fiberG : 0) + QStringLiteral(" g");
    m_micronutrients.setRows(
        nutrition::micronutrientRows(today ? today->micronutrients.value_or(Micronutrients{}) : Micronutrients{}));
    m_entries.setRows(nutrition::entryRows(m_feature.nutritionEntries(), m_clock.zone()));
    // A single notification follows once all fields are updated.
    Q_EMIT changed();
}

void NutritionViewModel::openEntry()
{
    // The sheet is parented to this view model, and its time is the moment of opening.
    auto *sheet = new NutritionEntrySheetModel(m_feature, m_clock.now(), this);
    sheet->loggedAt()->setTimeZone(m_clock.zone());
    connect(sheet, &NutritionEntrySheetModel::closeRequested, this, &NutritionViewModel::closeEntry);
    m_sheet.show(sheet);
}

void NutritionViewModel::openSources()
{
    m_feature.openScreen(QStringLiteral("sources"));
}

void NutritionViewModel::closeEntry()
{
    m_sheet.close();
}

} // namespace brevaro
