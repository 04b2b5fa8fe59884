/*
 * Declares the root screen view model, which QML reads but cannot create; the program makes it
 * with a store reference. All scalar properties notify through the single changed signal. The
 * three row lists and the story view model are owned members exposed as CONSTANT pointers, so QML
 * keeps the same objects while only their rows are replaced.
 */
#pragma once

#include "model/RecordListModel.h"
#include "screens/WatchRows.h"
#include "screens/WatchStoriesViewModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace brevaro {

class WatchStore;

// The watch's root screen: the status page, the training page and the daily targets page over the
// status snapshot, and the story page. Reads the store; its one operation is the refresh request.
class WatchRootViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the watch program")

    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool showsFitness READ showsFitness NOTIFY changed)
    Q_PROPERTY(QString fitnessScore READ fitnessScore NOTIFY changed)
    Q_PROPERTY(bool showsFitnessAge READ showsFitnessAge NOTIFY changed)
    Q_PROPERTY(QString fitnessAge READ fitnessAge NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *metrics READ metrics CONSTANT)
    Q_PROPERTY(bool showsAlert READ showsAlert NOTIFY changed)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY changed)
    Q_PROPERTY(QString alertNextStep READ alertNextStep NOTIFY changed)
    Q_PROPERTY(QColor alertColor READ alertColor NOTIFY changed)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *training READ training CONSTANT)
    Q_PROPERTY(bool hasTraining READ hasTraining NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *targets READ targets CONSTANT)
    Q_PROPERTY(brevaro::WatchStoriesViewModel *stories READ stories CONSTANT)

public:
    // Caps the number of status page metric rows; rebuild stops copying snapshot metrics once this
    // many are collected.
    static constexpr int shownMetrics = 6;

    explicit WatchRootViewModel(WatchStore &store, QObject *parent = nullptr);

    QString subtitle() const;
    bool refreshing() const;
    bool showsFitness() const;
    QString fitnessScore() const;
    bool showsFitnessAge() const;
    QString fitnessAge() const;
    QAbstractListModel *metrics() { return &m_metrics; }
    bool showsAlert() const;
    QString alertTitle() const;
    QString alertNextStep() const;
    QColor alertColor() const;
    QString connectionText() const;
    QAbstractListModel *training() { return &m_training; }
    // Reads the built training rows rather than the snapshot, so it reflects the state as of the
    // last rebuild.
    bool hasTraining() const { return !m_training.rows().empty(); }
    QAbstractListModel *targets() { return &m_targets; }
    WatchStoriesViewModel *stories() { return &m_stories; }

    Q_INVOKABLE void refresh();

    // "Noch nicht berechnet" for 0, negative or not a number; else "%.0f" and the unit.
    static QString targetText(double value, const QString &unit);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    // A QPointer, so every getter can detect a destroyed store and return an empty value instead
    // of reading it.
    QPointer<WatchStore> m_store;
    RowList<WatchValueRow> m_metrics;
    RowList<WatchTrainingRow> m_training;
    RowList<WatchValueRow> m_targets;
    // Rebuilds from the adventure store on that store's own changed signal, independently of this
    // model's rebuild.
    WatchStoriesViewModel m_stories;
};

} // namespace brevaro
