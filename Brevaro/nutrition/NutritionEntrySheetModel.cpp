/*
 * Keeps the sheet's draft as a `NutritionEntry` for the name and meal, plus separate picker and
 * number inputs for the time and amounts; `entry()` merges them into one entry. `save()` stores
 * that merged entry back into the draft, marks the sheet as saving and starts `runSave`, which
 * awaits the feature's `logEntry` and reports through signals. `canSaveChanged` is emitted
 * whenever a part of `canSave()` may change: the name, the store's busy state, the start or end of
 * a save, or a cancel.
 */
#include "nutrition/NutritionEntrySheetModel.h"

#include "nutrition/NutritionFeature.h"
#include "nutrition/NutritionPresentation.h"
#include "store/TorvaneStore.h"

#include <algorithm>

namespace brevaro {

NutritionEntrySheetModel::NutritionEntrySheetModel(NutritionFeature &feature, Timestamp now, QObject *parent)
    : QObject(parent), m_feature(feature), m_entry(NutritionEntry::newEntry(now))
{
    m_mealOptions.setRows(nutrition::mealOptions());
    m_loggedAt.setTimestamp(now);
    // The sheet's clock, not the wall clock, says which day is today.
    m_loggedAt.setToday(m_loggedAt.dateTime().date());
    // `canSave()` reads `store().isBusy()`, so the store's busy signal must re-notify QML.
    connect(&m_feature.store(), &TorvaneStore::isBusyChanged, this, &NutritionEntrySheetModel::canSaveChanged);
}

void NutritionEntrySheetModel::setFoodName(const QString &name)
{
    if (name == m_entry.foodName)
        return;
    m_entry.foodName = name;
    Q_EMIT foodNameChanged();
    // The name is one of the conditions of `canSave()`.
    Q_EMIT canSaveChanged();
}

void NutritionEntrySheetModel::setMeal(const QString &code)
{
    if (code == m_entry.meal)
        return;
    m_entry.meal = code;
    Q_EMIT mealChanged();
}

int NutritionEntrySheetModel::mealIndex() const
{
    const auto &options = m_mealOptions.rows();
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const nutrition::MealOption &o) { return o.code == m_entry.meal; });
    // An unknown code, for example one that is not in `mealOptions()`, gives -1.
    return found == options.end() ? -1 : int(found - options.begin());
}

bool NutritionEntrySheetModel::canSave() const
{
    // Trimming means a name of spaces only cannot be saved. `m_closed` blocks any save after a
    // successful save or a cancel.
    return !m_entry.foodName.trimmed().isEmpty() && !m_feature.store().isBusy() && !m_saving && !m_closed;
}

NutritionEntry NutritionEntrySheetModel::entry() const
{
    NutritionEntry entry = m_entry;
    entry.loggedAt = m_loggedAt.timestamp();
    entry.quantityG = m_quantity.value();
    entry.caloriesKcal = m_calories.value();
    entry.proteinG = m_protein.value();
    entry.carbsG = m_carbs.value();
    entry.fatG = m_fat.value();
    entry.fiberG = m_fiber.value();
    Micronutrients micronutrients;
    // Each key is paired with its input; the keys are the map keys that are sent.
    const std::pair<const char *, const LocaleNumberInput *> fields[] = {
        {"vitamin_d_ug", &m_vitaminD}, {"magnesium_mg", &m_magnesium}, {"iron_mg", &m_iron},
        {"vitamin_b12_ug", &m_vitaminB12}};
    for (const auto &[key, input] : fields) {
        // A zero or negative value is left out. For example, iron 0 and magnesium 250 give the map
        // {"magnesium_mg": 250}.
        if (input->value() > 0)
            micronutrients[QString::fromLatin1(key)] = input->value();
    }
    entry.micronutrients = std::move(micronutrients);
    return entry;
}

void NutritionEntrySheetModel::save()
{
    if (!canSave())
        return;
    // The draft takes the merged values, so the form still holds exactly what was sent if the save
    // fails.
    m_entry = entry();
    m_saving = true;
    Q_EMIT canSaveChanged();
    // The task is dropped without being awaited; the outcome reaches QML only through `finished`
    // and `closeRequested`.
    auto work = runSave(m_entry);
    Q_UNUSED(work);
}

QCoro::Task<void> NutritionEntrySheetModel::runSave(NutritionEntry entry)
{
    // The sheet may be destroyed while the save is awaited; `self` lets the coroutine notice this
    // and touch no member.
    QPointer<NutritionEntrySheetModel> self(this);
    NutritionFeature &feature = m_feature;
    const bool saved = co_await feature.logEntry(std::move(entry));
    if (!self)
        co_return;
    // The flags are updated before any signal, so listeners already read the final `canSave` and
    // `saving` values.
    m_saving = false;
    if (saved)
        m_closed = true;
    Q_EMIT canSaveChanged();
    Q_EMIT finished(saved);
    if (saved)
        Q_EMIT closeRequested();
}

void NutritionEntrySheetModel::cancel()
{
    // After a cancel, `canSave()` stays false for the rest of the sheet's life.
    m_closed = true;
    Q_EMIT canSaveChanged();
    Q_EMIT closeRequested();
}

} // namespace brevaro
