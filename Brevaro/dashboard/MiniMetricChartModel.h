#pragma once

#include "model/MeasurementRecords.h"

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevaro {

// The seven-day line of one overview tile: the newest 80 values, sorted once per load; a resize
// only maps them again.
class MiniMetricChartModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Vom Übersichtsmodell erzeugt")
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY pathChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY pathChanged)
    Q_PROPERTY(QString linePath READ linePath NOTIFY pathChanged)
    Q_PROPERTY(QColor color READ color NOTIFY pathChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    static constexpr std::size_t maxPoints = 80;

    explicit MiniMetricChartModel(QObject *parent = nullptr);

    void setMeasurements(const std::vector<Measurement> &measurements);
    void setColor(const QColor &color);
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    bool isEmpty() const { return m_points.empty(); }
    QString linePath() const { return m_path; }
    QColor color() const { return m_color; }
    static QString accessibleName() { return QStringLiteral("Sieben-Tage-Verlauf"); }
    // Drawn points, (seconds, value), oldest first.
    const std::vector<std::pair<double, double>> &points() const { return m_points; }

Q_SIGNALS:
    void pathChanged();

private:
    void layout();

    std::vector<std::pair<double, double>> m_points;
    QSizeF m_size;
    QString m_path;
    QColor m_color;
};

} // namespace brevaro
