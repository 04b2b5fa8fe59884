#pragma once

#include "model/NutritionRecords.h"
#include "model/RecordListModel.h"
#include "nutrition/NutritionRows.h"
#include "ui/DateTimePickerModel.h"
#include "ui/LocaleNumberInput.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

class NutritionFeature;

// The form in which the user logs one food: name, meal, time, amount, energy and macronutrients,
// and optionally four micronutrients. Save hands the built entry to the feature's save through
// the action runner; the sheet closes when it succeeded and keeps every value otherwise.
class NutritionEntrySheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the nutrition screen")
    Q_PROPERTY(QString foodName READ foodName WRITE setFoodName NOTIFY foodNameChanged)
    Q_PROPERTY(QString meal READ meal WRITE setMeal NOTIFY mealChanged)
    Q_PROPERTY(int mealIndex READ mealIndex NOTIFY mealChanged)
    Q_PROPERTY(QAbstractListModel *mealOptions READ mealOptionsModel CONSTANT)
    Q_PROPERTY(brevaro::DateTimePickerModel *loggedAt READ loggedAt CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *quantity READ quantity CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *calories READ calories CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *protein READ protein CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *carbs READ carbs CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *fat READ fat CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *fiber READ fiber CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *vitaminD READ vitaminD CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *magnesium READ magnesium CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *iron READ iron CONSTANT)
    Q_PROPERTY(brevaro::LocaleNumberInput *vitaminB12 READ vitaminB12 CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY canSaveChanged)

public:
    // The form's start values: now, "breakfast", nothing typed.
    NutritionEntrySheetModel(NutritionFeature &feature, Timestamp now, QObject *parent = nullptr);

    QString foodName() const { return m_entry.foodName; }
    void setFoodName(const QString &name);
    QString meal() const { return m_entry.meal; }
    void setMeal(const QString &code);
    int mealIndex() const;
    QAbstractListModel *mealOptionsModel() { return &m_mealOptions; }
    DateTimePickerModel *loggedAt() { return &m_loggedAt; }
    LocaleNumberInput *quantity() { return &m_quantity; }
    LocaleNumberInput *calories() { return &m_calories; }
    LocaleNumberInput *protein() { return &m_protein; }
    LocaleNumberInput *carbs() { return &m_carbs; }
    LocaleNumberInput *fat() { return &m_fat; }
    LocaleNumberInput *fiber() { return &m_fiber; }
    LocaleNumberInput *vitaminD() { return &m_vitaminD; }
    LocaleNumberInput *magnesium() { return &m_magnesium; }
    LocaleNumberInput *iron() { return &m_iron; }
    LocaleNumberInput *vitaminB12() { return &m_vitaminB12; }

    // A name with more than white space, no action of the store running, no save of this sheet.
    bool canSave() const;
    bool saving() const { return m_saving; }

    // The entry as it goes to the server: the form's values, the micronutrients above 0 only
    // (an empty map when none is).
    NutritionEntry entry() const;

    // Starts the save and returns at once; `finished` tells how it ended.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void foodNameChanged();
    void mealChanged();
    void canSaveChanged();
    // The sheet is done: saved or cancelled. Whoever shows it closes it.
    void closeRequested();
    // A save ended; `saved` false leaves the sheet open with everything as typed.
    void finished(bool saved);

private:
    QCoro::Task<void> runSave(NutritionEntry entry);

    NutritionFeature &m_feature;
    NutritionEntry m_entry;
    RowList<nutrition::MealOption> m_mealOptions{this};
    DateTimePickerModel m_loggedAt;
    LocaleNumberInput m_quantity;
    LocaleNumberInput m_calories;
    LocaleNumberInput m_protein;
    LocaleNumberInput m_carbs;
    LocaleNumberInput m_fat;
    LocaleNumberInput m_fiber;
    LocaleNumberInput m_vitaminD;
    LocaleNumberInput m_magnesium;
    LocaleNumberInput m_iron;
    LocaleNumberInput m_vitaminB12;
    bool m_saving = false;
    bool m_closed = false;
};

} // namespace brevaro
