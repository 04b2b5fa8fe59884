#pragma once

#include "community/CommunityRows.h"
#include "model/RecordListModel.h"
#include "ui/ScreenTasks.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace brevaro {

class CommunityFeature;
class TorvaneStore;

// The "Fitness" tab (FitnessView): the own score with rank and coverage, fitness age and VO2max,
// the score's components, the leaderboard pickers kept in step with the feature's selection, the
// main and the further leaderboards and the calculation notes.
class FitnessViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the store and the community feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // Pickers.
    Q_PROPERTY(QAbstractItemModel *scopeOptions READ scopeOptions CONSTANT)
    Q_PROPERTY(int scopeIndex READ scopeIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedGroupID READ selectedGroupID WRITE setSelectedGroupID NOTIFY selectionChanged)
    Q_PROPERTY(QAbstractItemModel *periodOptions READ periodOptions CONSTANT)
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedPeriod READ selectedPeriod WRITE setSelectedPeriod NOTIFY selectionChanged)
    // Score card and tiles.
    Q_PROPERTY(int score READ score NOTIFY changed)
    Q_PROPERTY(qreal scoreFraction READ scoreFraction NOTIFY changed)
    Q_PROPERTY(QString rankLine READ rankLine NOTIFY changed)
    Q_PROPERTY(QString coverageLine READ coverageLine NOTIFY changed)
    Q_PROPERTY(bool provisional READ provisional NOTIFY changed)
    Q_PROPERTY(QString participationText READ participationText NOTIFY changed)
    Q_PROPERTY(QString participationSymbol READ participationSymbol NOTIFY changed)
    Q_PROPERTY(QString fitnessAge READ fitnessAge NOTIFY changed)
    Q_PROPERTY(QString fitnessAgeCaption READ fitnessAgeCaption NOTIFY changed)
    Q_PROPERTY(QString vo2max READ vo2max NOTIFY changed)
    Q_PROPERTY(QString vo2maxCaption READ vo2maxCaption NOTIFY changed)
    Q_PROPERTY(QColor vo2maxColor READ vo2maxColor NOTIFY changed)
    Q_PROPERTY(QString statusNotice READ statusNotice NOTIFY changed)
    // Cards.
    Q_PROPERTY(QAbstractItemModel *components READ components CONSTANT)
    Q_PROPERTY(QAbstractItemModel *leaderboard READ leaderboard CONSTANT)
    Q_PROPERTY(QAbstractItemModel *boards READ boards CONSTANT)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString disclaimer READ disclaimer NOTIFY changed)

public:
    FitnessViewModel(TorvaneStore &store, CommunityFeature &feature, QObject *parent = nullptr);

    QString title() const { return QStringLiteral("Fitness & Ranglisten"); }
    bool loaded() const;
    bool busy() const;
    bool refreshing() const { return m_refresh.isRunning(); }
    QAbstractItemModel *scopeOptions() { return &m_scopeOptions; }
    int scopeIndex() const;
    QString selectedGroupID() const { return m_selectedGroupID; }
    // A change (by the picker or the synchronisation) selects the leaderboard in the store.
    void setSelectedGroupID(const QString &groupID);
    QAbstractItemModel *periodOptions() { return &m_periodOptions; }
    int periodIndex() const;
    QString selectedPeriod() const { return m_selectedPeriod; }
    void setSelectedPeriod(const QString &period);
    int score() const;
    qreal scoreFraction() const;
    QString rankLine() const;
    QString coverageLine() const;
    bool provisional() const;
    QString participationText() const;
    QString participationSymbol() const;
    QString fitnessAge() const;
    QString fitnessAgeCaption() const;
    QString vo2max() const;
    QString vo2maxCaption() const;
    QColor vo2maxColor() const;
    QString statusNotice() const;
    QAbstractItemModel *components() { return &m_components; }
    QAbstractItemModel *leaderboard() { return &m_leaderboard; }
    QAbstractItemModel *boards() { return &m_boards; }
    QString explanation() const;
    QString disclaimer() const;
    const std::vector<LeaderboardCardRow> &boardRows() const { return m_boards.rows(); }

    // The rows of a further leaderboard, by its key (owned by the page).
    Q_INVOKABLE QAbstractItemModel *boardEntries(const QString &key);
    // Picker choices by position.
    Q_INVOKABLE void chooseScope(int index);
    Q_INVOKABLE void choosePeriod(int index);
    // Copies the feature's selection into the pickers (when the tab shows, and when the overview's
    // group changes while it shows).
    Q_INVOKABLE void syncSelection();
    // Pull-to-refresh and the toolbar button: the refresh of all data.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();
    void selectionChanged();
    void refreshingChanged();

private:
    void rebuild();
    void rebuildScopes();
    // The reaction to a picker value that changed.
    void select();

    TorvaneStore &m_store;
    CommunityFeature &m_feature;
    QString m_selectedGroupID;
    QString m_selectedPeriod = QStringLiteral("month");
    std::optional<QString> m_shownGroupID;
    RefreshRun m_refresh{*this, [this] { Q_EMIT refreshingChanged(); }};
    RowList<PickerOption> m_scopeOptions;
    RowList<PickerOption> m_periodOptions;
    RowList<ComponentRow> m_components;
    RowList<FitnessRankRow> m_leaderboard;
    RowList<LeaderboardCardRow> m_boards;
    QHash<QString, RowList<LeaderboardEntryRow> *> m_boardEntries;
};

} // namespace brevaro
