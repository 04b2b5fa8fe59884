#pragma once

#include "ui/ChartRows.h"
#include "ui/chart/LinearScale.h"
#include "ui/chart/TimeScale.h"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace brevaro {

// One labelled axis mark: its value and its text.
struct AxisMark
{
    double value = 0;
    QString label;
};

// What every chart of the shared interface has in common: the size its view gives it, the plot
// rectangle inside that size after room for the axis labels, and the axis marks placed in
// pixels. Subclasses compute their data once per change and their pixel geometry in layout(),
// which runs again only when the size changes. QML draws what these objects publish.
class ChartModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Basis der Diagramme")
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY geometryChanged)
    Q_PROPERTY(QRectF plotRect READ plotRect NOTIFY geometryChanged)
    Q_PROPERTY(QRectF clipRect READ clipRect NOTIFY geometryChanged)
    Q_PROPERTY(QAbstractListModel *xMarks READ xMarksModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *yMarks READ yMarksModel CONSTANT)
    Q_PROPERTY(QFont labelFont READ labelFont CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY contentChanged)
    Q_PROPERTY(qreal preferredHeight READ preferredHeight NOTIFY contentChanged)

public:
    explicit ChartModel(QObject *parent = nullptr);

    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    QRectF plotRect() const { return m_plot; }
    // The plot with room for dots and line caps at its edges; marks outside it are cut off.
    QRectF clipRect() const;
    const std::vector<PlacedMark> &xMarks() const { return m_xMarks.rows(); }
    const std::vector<PlacedMark> &yMarks() const { return m_yMarks.rows(); }
    QAbstractListModel *xMarksModel() { return &m_xMarks; }
    QAbstractListModel *yMarksModel() { return &m_yMarks; }
    QFont labelFont() const { return m_font; }
    virtual QString accessibleName() const = 0;
    virtual qreal preferredHeight() const = 0;

    // The y axis: domain widened to nice steps and its labelled marks.
    struct ValueAxis
    {
        chart::LinearScale scale;
        std::vector<AxisMark> marks;

        // The axis mapped onto the plot's height, upwards.
        chart::LinearScale onto(const QRectF &plot) const;
        // The marks at their pixel heights in the plot.
        std::vector<std::pair<double, QString>> placedMarks(const chart::LinearScale &y) const;
    };
    static ValueAxis valueAxis(double low, double high, const std::function<QString(double)> &label,
                               chart::LinearScale::Steps steps = chart::LinearScale::Steps::decimal());

signals:
    void geometryChanged();
    // Only when a mark moved or was relabelled.
    void marksChanged();
    void contentChanged();

protected:
    // Computes the pixel geometry for the current size and publishes it.
    virtual void layout() = 0;
    // Data changed: tell QML and lay out again.
    void update();

    // Room left for the plot after the y labels on the leading side, the x labels below and
    // `reservedBelow` for a legend.
    QRectF plotArea(const std::vector<AxisMark> &yMarks, double reservedBelow = 0) const;
    // Places the labels (clamped into the chart) and publishes marks and plot rectangle.
    void publish(const QRectF &plot, const std::vector<std::pair<double, QString>> &xMarks,
                 const std::vector<std::pair<double, QString>> &yMarks);
    // Day marks of a time axis: day and abbreviated month at local midnights.
    static std::vector<std::pair<double, QString>> dayMarks(const chart::TimeScale &x, int count,
                                                            const QTimeZone &zone);
    double textWidth(const QString &text) const;
    double lineHeight() const;

private:
    QSizeF m_size;
    QRectF m_plot;
    RowList<PlacedMark> m_xMarks;
    RowList<PlacedMark> m_yMarks;
    QFont m_font;
};

} // namespace brevaro
