#pragma once

#include "sleep/SleepPresentation.h"
#include "ui/ChartModel.h"

#include <QColor>
#include <QVariantList>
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
    // Per signal with nights: {label, color, linePieces, dotPieces}.
    Q_PROPERTY(QVariantList series READ series NOTIFY geometryChanged)
    // Every signal: {label, color}.
    Q_PROPERTY(QVariantList legend READ legend CONSTANT)

public:
    explicit SleepAudioNightChartModel(QObject *parent = nullptr);

    void setPoints(std::vector<SleepAudioNightPoint> points);
    bool isEmpty() const { return m_points.empty(); }
    QVariantList series() const { return m_series; }
    QVariantList legend() const;
    QString accessibleName() const override;
    qreal preferredHeight() const override;

protected:
    void layout() override;

private:
    std::vector<SleepAudioNightPoint> m_points;
    ValueAxis m_valueAxis;
    QVariantList m_series;
};

} // namespace brevaro
