#pragma once

#include "model/NutritionRecords.h"
#include "ui/ChartModel.h"

#include <QColor>

#include <vector>

namespace brevaro {

// Calories of the logged days as bars, one slot per day, against a dashed target line.
class NutritionTrendChartModel : public brevaro::ChartModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY contentChanged)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY contentChanged)
    Q_PROPERTY(QString targetLabel READ targetLabel CONSTANT)
    Q_PROPERTY(qreal targetY READ targetY NOTIFY geometryChanged)
    Q_PROPERTY(QString barsPath READ barsPath NOTIFY geometryChanged)
    Q_PROPERTY(QColor barTopColor READ barTopColor CONSTANT)
    Q_PROPERTY(QColor barBottomColor READ barBottomColor CONSTANT)

public:
    explicit NutritionTrendChartModel(QObject *parent = nullptr);

    void setValues(std::vector<NutritionSummary> values);
    double target() const { return m_target; }
    void setTarget(double target);

    // By date text, ascending.
    const std::vector<NutritionSummary> &sortedValues() const { return m_values; }
    // The distinct days, one slot each, in order.
    const std::vector<QString> &days() const { return m_days; }

    bool hasTarget() const { return m_target > 0; }
    static QString targetLabel();
    qreal targetY() const { return m_targetY; }
    QString barsPath() const { return m_barsPath; }
    static QColor barTopColor();
    static QColor barBottomColor();
    QString accessibleName() const override;
    qreal preferredHeight() const override { return 220; }

protected:
    void layout() override;

private:
    void rebuild();

    std::vector<NutritionSummary> m_values;
    std::vector<QString> m_days;
    std::vector<double> m_dayTotals; // bars of one day stack
    double m_target = 0;
    ValueAxis m_valueAxis;
    qreal m_targetY = 0;
    QString m_barsPath;
};

} // namespace brevaro
