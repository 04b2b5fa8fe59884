#pragma once

#include "model/MeasurementRecords.h"
#include "ui/ChartModel.h"
#include "ui/chart/Curve.h"

#include <QColor>
#include <QTimeZone>

#include <optional>
#include <utility>
#include <vector>

namespace brevaro {

// The history of one metric: a smooth line over a gradient area with a dot per value, over a
// day axis. Sorting and the value axis happen once per data change; resizing only maps again.
class MetricLineChartModel : public brevaro::ChartModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY contentChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY contentChanged)
    Q_PROPERTY(int maxPoints READ maxPoints WRITE setMaxPoints NOTIFY contentChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY contentChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
    Q_PROPERTY(QColor areaTopColor READ areaTopColor NOTIFY contentChanged)
    Q_PROPERTY(QColor areaBottomColor READ areaBottomColor NOTIFY contentChanged)
    Q_PROPERTY(qreal baselineY READ baselineY NOTIFY geometryChanged)
    Q_PROPERTY(QStringList linePieces READ linePieces NOTIFY geometryChanged)
    Q_PROPERTY(QString areaPath READ areaPath NOTIFY geometryChanged)
    Q_PROPERTY(QStringList dotPieces READ dotPieces NOTIFY geometryChanged)
    Q_PROPERTY(QString guidesPath READ guidesPath NOTIFY geometryChanged)
    Q_PROPERTY(QColor guideColor READ guideColor NOTIFY contentChanged)

public:
    using DateRange = std::pair<Timestamp, Timestamp>;

    explicit MetricLineChartModel(QObject *parent = nullptr);

    void setMeasurements(std::vector<Measurement> measurements);
    void setDateRange(std::optional<DateRange> range);
    // Day ticks fall on midnights of this zone (the system's by default).
    void setTimeZone(const QTimeZone &zone);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // A fixed value axis (a 0–100 score) in place of one fitted to the values.
    void setValueDomain(std::optional<std::pair<double, double>> domain);
    // Values marked by a dashed line across the plot (a score's bands).
    void setGuides(std::vector<double> values);

    // Negative: no limit.
    int maxPoints() const { return m_maxPoints; }
    void setMaxPoints(int maxPoints);

    // The values in drawing order: by start, oldest first, only the newest `maxPoints`.
    std::vector<Measurement> points() const;
    std::optional<DateRange> xDomain() const;
    // Durations read as "HH:MM:SS" in the first value's unit, anything else as a plain number.
    QString valueLabel(double value) const;
    double dotRadius() const;

    bool isEmpty() const { return m_order.empty(); }
    static QString emptyTitle();
    QString emptyDescription() const;
    static QString emptySymbol();
    QColor areaTopColor() const;
    QColor areaBottomColor() const;
    qreal baselineY() const { return m_baselineY; }
    // Path data of the line and of the dots, in pieces (see chart/LineArea.h).
    QStringList linePieces() const { return m_linePieces; }
    QString areaPath() const { return m_areaPath; }
    QStringList dotPieces() const { return m_dotPieces; }
    // Path data of the guide lines, one "M … H …" per guide.
    QString guidesPath() const { return m_guidesPath; }
    static QColor guideColor();
    QString accessibleName() const override;
    qreal preferredHeight() const override;

protected:
    void layout() override;

private:
    void rebuild();
    // The unit of the first drawn value, which the value axis speaks in.
    QString seriesUnit() const;

    std::vector<Measurement> m_measurements;
    std::vector<std::size_t> m_order; // indices of the drawn values, oldest first
    std::vector<chart::Point> m_values; // seconds since the epoch, value; in drawing order
    std::optional<DateRange> m_dateRange;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QString m_label;
    QColor m_color;
    int m_maxPoints = -1;
    std::optional<std::pair<double, double>> m_valueDomain;
    ValueAxis m_valueAxis;
    qreal m_baselineY = 0;
    QStringList m_linePieces;
    QString m_areaPath;
    QStringList m_dotPieces;
    std::vector<double> m_guides;
    QString m_guidesPath;
};

} // namespace brevaro
