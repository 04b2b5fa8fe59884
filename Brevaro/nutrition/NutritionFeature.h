#pragma once

#include "model/NutritionRecords.h"
#include "store/FeatureHooks.h"
#include "store/PublishedField.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace brevaro {

class TorvaneStore;

// The nutrition log: the latest logged foods, the daily totals of the last 14 days and the
// server's explanation of the current daily targets, with the two writes on them (logging a food,
// recalculating the targets). The targets themselves are part of the store's profile. Built by the
// app object after the store and destroyed before it; attaches itself to the store, which hands
// it the lists its refresh and the HealthKit sync reload.
class NutritionFeature final : public QObject, public NutritionHooks
{
    Q_OBJECT

    BREVARO_PUBLISHED_LIST(NutritionEntry, nutritionEntries, setNutritionEntries)
    BREVARO_PUBLISHED_LIST(NutritionSummary, nutritionDaily, setNutritionDaily)
    BREVARO_PUBLISHED_VALUE(QString, nutritionTargetBasis, setNutritionTargetBasis)

public:
    static constexpr int entriesLimit = 100;
    static constexpr int dailyDays = 14;

    explicit NutritionFeature(TorvaneStore &store, QObject *parent = nullptr);
    ~NutritionFeature() override;

    TorvaneStore &store() { return m_store; }

    // How the screen opens another screen of the app ("sources"); set by the app object.
    using OpenScreen = std::function<void(const QString &screenId)>;
    void setOpenScreen(OpenScreen open) { m_openScreen = std::move(open); }
    void openScreen(const QString &screenId) const
    {
        if (m_openScreen)
            m_openScreen(screenId);
    }

    // ---- user actions, each through the store's action runner -----------------------------------
    // Logs `entry` under the label "Ernährungseintrag"; true when it was stored.
    QCoro::Task<bool> logEntry(NutritionEntry entry);
    // The profile screen's "Tagesziele neu berechnen": the recalculation under the label
    // "Tagesziele"; true when the new targets are published.
    QCoro::Task<bool> recalculateTargets();

    // ---- the operations the runner runs ---------------------------------------------------------
    // POSTs the entry as given, then reloads both lists side by side. Once the server has stored
    // the entry the operation succeeds: a failed reload is reported on its own (error message; the
    // status says the entry was saved), so that nobody is invited to send the entry again.
    QCoro::Task<void> saveNutritionEntry(NutritionEntry entry);
    // Sends the current profile to the server's target calculation and publishes the answer's
    // profile and basis. Refused in a demo session before any request.
    QCoro::Task<void> recalculateNutritionTargets();

    // ---- NutritionHooks -------------------------------------------------------------------------
    void publishNutritionEntries(std::vector<NutritionEntry> entries) override;
    void publishNutritionDaily(std::vector<NutritionSummary> days) override;
    // Forgets the user's nutrition state (lists and target basis).
    void resetNutrition();

    static QString savedStatus() { return QStringLiteral("Ernährungseintrag gespeichert"); }
    static QString recalculatedStatus() { return QStringLiteral("Kalorien- und Makroziele neu berechnet"); }

private:
    TorvaneStore &m_store;
    OpenScreen m_openScreen;
};

} // namespace brevaro
