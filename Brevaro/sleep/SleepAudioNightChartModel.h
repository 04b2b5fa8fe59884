#pragma once

#include "sleep/SleepPresentation.h"
#include "ui/ChartModel.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevaro {

// Sound counts per night: snoring (orange), breathing-pause candidates (red) and breathing sounds
// (cyan) as three smooth curves with dots over one day axis; each signal keeps its colour whether
// or not the others have nights.
class SleepAudioNightChartModel : public brevaro::ChartModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sleep page")
    Q_PROPERTY(bool empty READ isEmpty NOTIFY contentChanged)
    // One curve per signal with nights.
    Q_PROPERTY(QAbstractListModel *series READ seriesModel CONSTANT)
    // Every signal.
    Q_PROPERTY(QAbstractListModel *legend READ legendModel CONSTANT)

public:
    explicit SleepAudioNightChartModel(QObject *parent = nullptr);

    void setPoints(std::vector<SleepAudioNightPoint> points);
    bool isEmpty() const { return m_points.empty(); }
    const std::vector<ChartCurve> &series() const { return m_series.rows(); }
    QAbstractListModel *seriesModel() { return &m_series; }
    const std::vector<LegendEntry> &legend() const { return m_legend.rows(); }
    QAbstractListModel *legendModel() { return &m_legend; }
    QString accessibleName() const override;
    qreal preferredHeight() const override;

protected:
    void layout() override;

private:
    std::vector<SleepAudioNightPoint> m_points;
    ValueAxis m_valueAxis;
    RowList<ChartCurve> m_series;
    RowList<LegendEntry> m_legend;
};

} // namespace brevaro
