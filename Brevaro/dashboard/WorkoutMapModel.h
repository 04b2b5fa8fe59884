#pragma once

#include "dashboard/DashboardRows.h"
#include "dashboard/TrackGeometry.h"
#include "model/RecordListModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

// The track map: coloured pieces of the track on a plain background in Web-Mercator, start and
// finish markers, a popup for the nearest point to a tap or the pointer, panning and zooming.
// Projection and pieces are made once per track and colouring; the camera only maps again.
class WorkoutMapModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Vom Workoutdetail erzeugt")
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY geometryChanged)
    Q_PROPERTY(QAbstractItemModel *segments READ segments CONSTANT)
    Q_PROPERTY(QPointF start READ start NOTIFY geometryChanged)
    Q_PROPERTY(QPointF finish READ finish NOTIFY geometryChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QPointF selectionPosition READ selectionPosition NOTIFY selectionChanged)
    Q_PROPERTY(QStringList popupLines READ popupLines NOTIFY selectionChanged)

public:
    explicit WorkoutMapModel(QObject *parent = nullptr);

    void setPoints(std::vector<WorkoutTrackPoint> points);
    void setMode(dashboard::TrackColorMode mode);
    dashboard::TrackColorMode mode() const { return m_mode; }

    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    QAbstractItemModel *segments() { return &m_segmentPaths; }
    const std::vector<dashboard::TrackPieceRow> &pieces() const { return m_segmentPaths.rows(); }
    QPointF start() const;
    QPointF finish() const;
    bool hasSelection() const { return m_selected.has_value(); }
    QPointF selectionPosition() const;
    QStringList popupLines() const;
    std::optional<std::size_t> selectedIndex() const { return m_selected; }
    const std::vector<dashboard::TrackSegment> &trackSegments() const;
    dashboard::TrackRegion region() const { return m_region; }

    // Pixel position of the map to point and back.
    QPointF toPixels(QPointF projected) const;
    QPointF toProjected(QPointF pixels) const;

    Q_INVOKABLE void selectAt(qreal x, qreal y);
    Q_INVOKABLE void panBy(qreal dx, qreal dy);
    Q_INVOKABLE void zoomAt(qreal factor, qreal x, qreal y);
    Q_INVOKABLE void wheel(qreal angleY, qreal pixelX, qreal pixelY, qreal x, qreal y);
    Q_INVOKABLE bool key(int key);
    // Back to the track's bounding box.
    Q_INVOKABLE void resetCamera();

Q_SIGNALS:
    void geometryChanged();
    void selectionChanged();

private:
    void layout();

    std::vector<WorkoutTrackPoint> m_points;
    dashboard::ProjectedTrack m_projected;
    mutable std::map<dashboard::TrackColorMode, std::vector<dashboard::TrackSegment>> m_segmentCache;
    dashboard::TrackColorMode m_mode = dashboard::TrackColorMode::altitude;
    dashboard::TrackRegion m_region;
    QSizeF m_size;
    QPointF m_center;
    double m_scale = 0; // pixels per projected unit; 0 until first laid out
    RowList<dashboard::TrackPieceRow> m_segmentPaths{this};
    std::optional<std::size_t> m_selected;
};

} // namespace brevaro
