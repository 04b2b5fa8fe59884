#pragma once

#include "model/MeasurementRecords.h"
#include "ui/ChartModel.h"
#include "ui/chart/Curve.h"
#include "ui/chart/ZoomWindow.h"

#include <QColor>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace brevaro {

// The history chart of the metric detail: zoom from one hour to the whole window, horizontal
// scrolling, a selection by tap, drag, pointer or keys with callout and readout, the spread of
// condensed values as a band, and words as categories. Sorting, bands and categories happen once
// per data change; zoom, scroll and resize only map again.
class InteractiveMetricDetailChartModel : public brevaro::ChartModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Vom Messwertdetail erzeugt")
    Q_PROPERTY(QColor tint READ tint NOTIFY contentChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY contentChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY contentChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
    Q_PROPERTY(QColor areaTopColor READ areaTopColor NOTIFY contentChanged)
    Q_PROPERTY(QColor areaBottomColor READ areaBottomColor NOTIFY contentChanged)
    Q_PROPERTY(QColor bandColor READ bandColor NOTIFY contentChanged)
    Q_PROPERTY(qreal baselineY READ baselineY NOTIFY geometryChanged)
    Q_PROPERTY(QStringList linePieces READ linePieces NOTIFY geometryChanged)
    Q_PROPERTY(QString areaPath READ areaPath NOTIFY geometryChanged)
    Q_PROPERTY(QString bandPath READ bandPath NOTIFY geometryChanged)
    Q_PROPERTY(QStringList dotPieces READ dotPieces NOTIFY geometryChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(qreal selectionX READ selectionX NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionValue READ selectionValue NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionDate READ selectionDate NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionNote READ selectionNote NOTIFY selectionChanged)
    Q_PROPERTY(QString readoutDetail READ readoutDetail NOTIFY selectionChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    using DateRange = std::pair<Timestamp, Timestamp>;
    static constexpr double shortestWindow = 3600;

    explicit InteractiveMetricDetailChartModel(QObject *parent = nullptr);

    // Inputs.
    void setMeasurements(std::vector<Measurement> measurements);
    void setDefinition(const QString &label, const QString &unit);
    // A new bound resets zoom, scroll and selection to the whole window.
    void setDateRange(DateRange range);
    void setTint(const QColor &tint);
    void setTimeZone(const QTimeZone &zone);

    // State.
    double visibleDuration() const { return m_visibleDuration; }
    double scrollPosition() const { return m_scrollPosition; }
    std::optional<double> selectedDate() const { return m_selectedDate; }
    double visibleLength() const;
    void setSelectedDate(std::optional<double> seconds);
    void setScrollPosition(double seconds);

    Q_INVOKABLE void zoom(double factor);
    Q_INVOKABLE void zoomIn() { zoom(0.5); }
    Q_INVOKABLE void zoomOut() { zoom(2); }
    Q_INVOKABLE void showWholeRange();
    // Pointer input in the chart's pixels: select the value under x; scroll by a pixel distance.
    Q_INVOKABLE void selectAt(qreal x);
    Q_INVOKABLE void scrollByPixels(qreal dx);
    // The wheel with Ctrl held (and a touchpad pinch, which arrives so): one notch away from the
    // user zooms in as "Vergrößern" does, one towards the user out as "Verkleinern"; part of a
    // notch zooms that part of a step. The plain wheel scrolls the page, not the chart.
    Q_INVOKABLE void zoomByWheel(qreal angleY);
    // A sideways wheel or touchpad swipe scrolls a zoomed-in window.
    Q_INVOKABLE void scrollByWheel(qreal angleX, qreal pixelX);
    // Keys: "+"/"-" zoom, arrows scroll a tenth, Home the whole window, Up/Down step the selection.
    Q_INVOKABLE bool key(int key);

    // Derived.
    const std::vector<Measurement> &sortedValues() const { return m_sorted; }
    bool usesTextValues() const { return m_textMode; }
    const Measurement *selectedMeasurement() const;
    QString selectionNoteFor(const Measurement &m) const;
    struct Band
    {
        double min = 0;
        double max = 0;
        qint64 samples = 1;
    };
    static std::optional<Band> seriesBand(const Measurement &m);

    QColor tint() const { return m_tint; }
    bool isEmpty() const { return m_sorted.empty(); }
    static QString emptyTitle() { return QStringLiteral("Noch keine Daten"); }
    QString emptyDescription() const;
    static QString emptySymbol();
    QColor areaTopColor() const;
    QColor areaBottomColor() const;
    QColor bandColor() const;
    qreal baselineY() const { return m_baselineY; }
    QStringList linePieces() const { return m_linePieces; }
    QString areaPath() const { return m_areaPath; }
    QString bandPath() const { return m_bandPath; }
    QStringList dotPieces() const { return m_dotPieces; }
    bool hasSelection() const { return selectedMeasurement() != nullptr; }
    qreal selectionX() const;
    QString selectionValue() const;
    QString selectionDate() const;
    QString selectionNote() const;
    QString readoutDetail() const;
    static QString hint();
    QString accessibleName() const override;
    qreal preferredHeight() const override { return 280; }

Q_SIGNALS:
    void selectionChanged();

protected:
    void layout() override;

private:
    void rebuild();
    double rangeStart() const;
    double rangeEnd() const;
    chart::ZoomLimits limits() const;
    QString valueText(const Measurement &m) const;
    QString axisLabel(double value) const;

    std::vector<Measurement> m_sorted;
    std::vector<chart::Point> m_values; // seconds, value (or category index)
    std::vector<std::optional<Band>> m_bands;
    QStringList m_categories;
    bool m_textMode = false;
    std::optional<DateRange> m_range;
    QString m_label;
    QString m_unit;
    QColor m_tint;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    double m_visibleDuration = 2'592'000;
    double m_scrollPosition = 0;
    std::optional<double> m_selectedDate;
    ValueAxis m_valueAxis;
    double m_plotLeft = 0;
    double m_plotWidth = 1;
    qreal m_baselineY = 0;
    QStringList m_linePieces;
    QString m_areaPath;
    QString m_bandPath;
    QStringList m_dotPieces;
};

} // namespace brevaro
