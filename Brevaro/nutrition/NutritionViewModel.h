#pragma once

#include "model/RecordListModel.h"
#include "model/WallClock.h"
#include "nutrition/NutritionEntrySheetModel.h"
#include "nutrition/NutritionRows.h"
#include "ui/NutritionTrendChartModel.h"
#include "ui/ScreenTasks.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace brevaro {

class NutritionFeature;

// The "Ernährung" screen: today's intake against the profile's daily targets, the calorie trend,
// today's micronutrients and the latest logged foods, and the entry sheet it opens. Reads the
// feature's lists and the store's profile; loads nothing of its own.
class NutritionViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen catalogue")
    Q_PROPERTY(bool hasDays READ hasDays NOTIFY changed)
    Q_PROPERTY(brevaro::NutritionTrendChartModel *trend READ trend CONSTANT)
    Q_PROPERTY(QAbstractListModel *macros READ macros CONSTANT)
    Q_PROPERTY(QString fiberText READ fiberText NOTIFY changed)
    Q_PROPERTY(bool hasMicronutrients READ hasMicronutrients NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *micronutrients READ micronutrients CONSTANT)
    Q_PROPERTY(int micronutrientChartHeight READ micronutrientChartHeight NOTIFY changed)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *entries READ entries CONSTANT)
    Q_PROPERTY(brevaro::NutritionEntrySheetModel *entrySheet READ entrySheet NOTIFY entrySheetChanged)
    Q_PROPERTY(bool showingEntry READ showingEntry NOTIFY entrySheetChanged)

public:
    // Days are those of the clock's zone.
    explicit NutritionViewModel(NutritionFeature &feature, WallClock clock = {}, QObject *parent = nullptr);

    bool hasDays() const { return m_hasDays; }
    NutritionTrendChartModel *trend() { return &m_trend; }
    QAbstractListModel *macros() { return &m_macros; }
    QString fiberText() const { return m_fiberText; }
    bool hasMicronutrients() const { return !m_micronutrients.rows().empty(); }
    QAbstractListModel *micronutrients() { return &m_micronutrients; }
    int micronutrientChartHeight() const;
    bool hasEntries() const { return !m_entries.rows().empty(); }
    QAbstractListModel *entries() { return &m_entries; }
    NutritionEntrySheetModel *entrySheet() const { return m_sheet.get(); }
    bool showingEntry() const { return m_sheet.get() != nullptr; }

    // Recomputes everything from the published state (today may have changed).
    Q_INVOKABLE void refresh();
    // "Mahlzeit": a fresh form each time.
    Q_INVOKABLE void openEntry();
    Q_INVOKABLE void closeEntry();
    // "Berechnung der Tagesziele & Quellen".
    Q_INVOKABLE void openSources();

Q_SIGNALS:
    void changed();
    void entrySheetChanged();

private:
    NutritionFeature &m_feature;
    WallClock m_clock;
    bool m_hasDays = false;
    QString m_fiberText;
    NutritionTrendChartModel m_trend;
    RowList<nutrition::MacroRow> m_macros{this};
    RowList<nutrition::MicronutrientRow> m_micronutrients{this};
    RowList<nutrition::EntryRow> m_entries{this};
    OpenedDetail<NutritionEntrySheetModel> m_sheet{[this] { Q_EMIT entrySheetChanged(); }};
};

} // namespace brevaro
