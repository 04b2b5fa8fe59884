#pragma once

#include "model/TrainingRecords.h"
#include "ui/ChartModel.h"

#include <QColor>
#include <QTimeZone>

#include <vector>

namespace brevaro {

// Completed trainings: minutes as bars coloured by perceived exertion, and the exertion times
// five as a line on the same axis, over a day axis.
class TrainingProgressChartModel : public brevaro::ChartModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractListModel *barSeries READ barSeriesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *legend READ legendModel CONSTANT)
    Q_PROPERTY(QStringList linePieces READ linePieces NOTIFY geometryChanged)
    Q_PROPERTY(QStringList dotPieces READ dotPieces NOTIFY geometryChanged)
    Q_PROPERTY(QColor lineColor READ lineColor CONSTANT)
    // Top of the legend: below the day labels, with room for as many rows as its entries take.
    Q_PROPERTY(qreal legendY READ legendY NOTIFY geometryChanged)
    Q_PROPERTY(qreal legendDot READ legendDot CONSTANT)
    Q_PROPERTY(qreal legendDotGap READ legendDotGap CONSTANT)
    Q_PROPERTY(qreal legendSpacing READ legendSpacing CONSTANT)

public:
    // Exertion is drawn at this many minutes per point of the scale.
    static constexpr int exertionScale = 5;

    explicit TrainingProgressChartModel(QObject *parent = nullptr);

    void setCheckins(std::vector<TrainingCheckin> checkins);
    void setTimeZone(const QTimeZone &zone);

    // By completion, oldest first.
    const std::vector<TrainingCheckin> &sortedCheckins() const { return m_checkins; }

    // One series per exertion level, in order of first appearance: "RPE 6" and its colour.
    struct Series
    {
        qint64 rpe = 0;
        QString label;
        QColor color;
    };
    const std::vector<Series> &series() const { return m_series; }
    // Minutes on the axis read as a duration: 30 -> "00:30:00".
    static QString valueLabel(double minutes);

    const std::vector<ChartLayer> &barSeries() const { return m_barSeries.rows(); }
    QAbstractListModel *barSeriesModel() { return &m_barSeries; }
    const std::vector<LegendEntry> &legend() const { return m_legend.rows(); }
    QAbstractListModel *legendModel() { return &m_legend; }
    // Path data of the line and of the dots, in pieces (see chart/LineArea.h).
    QStringList linePieces() const { return m_linePieces; }
    QStringList dotPieces() const { return m_dotPieces; }
    static QColor lineColor();
    qreal legendY() const { return m_legendY; }
    // Legend geometry the view draws with: a dot, a gap, the label; entries and rows this far apart.
    static qreal legendDot() { return 8; }
    static qreal legendDotGap() { return 4; }
    static qreal legendSpacing() { return 12; }
    QString accessibleName() const override;
    qreal preferredHeight() const override { return 220; }

protected:
    void layout() override;

private:
    void rebuild();
    double legendHeight() const;

    std::vector<TrainingCheckin> m_checkins;
    std::vector<Series> m_series;
    std::vector<std::size_t> m_seriesOf; // per check-in
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    ValueAxis m_valueAxis;
    RowList<ChartLayer> m_barSeries;
    RowList<LegendEntry> m_legend;
    QStringList m_linePieces;
    QStringList m_dotPieces;
    qreal m_legendY = 0;
};

} // namespace brevaro
