/*
 * Keeps the track map's camera: a centre in projected coordinates and a scale in pixels per
 * projected unit, where 0 means not yet fitted. setPoints projects the track once and clears the
 * per-mode segment cache. setSize and setPoints fit the camera to the track region as soon as both
 * points and a non-empty size exist. Every camera or mode change runs layout, which turns the
 * cached segments into pixel-space path strings with their colours and emits geometryChanged.
 * Selection, pan and zoom also emit selectionChanged so the popup follows.
 */
#include "dashboard/WorkoutMapModel.h"

#include "model/Iso8601.h"
#include "ui/AppLocale.h"
#include "ui/chart/SvgPath.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace brevaro {

namespace {

// Zoomed out no further than the whole world, in no closer than a few metres.
constexpr double minimumScale = 64;
// Scale is pixels per projected unit and 360 degrees of longitude make one unit, so at 64 the
// whole longitude range spans 64 pixels.
constexpr double maximumScale = 1.0e9;

} // namespace

WorkoutMapModel::WorkoutMapModel(QObject *parent)
    : QObject(parent)
{
}

void WorkoutMapModel::setPoints(std::vector<WorkoutTrackPoint> points)
{
    using namespace dashboard;
    m_points = std::move(points);
    m_projected = ProjectedTrack(m_points);
    // Cached segments hold indices into the old points and would pick the wrong points of the new
    // track.
    m_segmentCache.clear();
    m_region = initialRegion(m_points);
    // An old index would point at an unrelated or missing point of the new track.
    m_selected.reset();
    // Zero marks the camera as unfitted; with no size yet, layout clears the pieces and the first
    // setSize with a real size fits the camera.
    m_scale = 0;
    // The map may have been laid out before the track arrived: its size is known, the camera
    // is fitted now.
    if (!m_size.isEmpty())
        resetCamera();
    else
        layout();
    Q_EMIT selectionChanged();
}

void WorkoutMapModel::setMode(dashboard::TrackColorMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    layout();
}

void WorkoutMapModel::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    // Only a size that arrives while the camera is unfitted fits it. Later resizes keep centre and
    // scale, so the view stays where the user left it.
    if (m_scale == 0)
        resetCamera();
    else
        layout();
}

const std::vector<dashboard::TrackSegment> &WorkoutMapModel::trackSegments() const
{
    // Computed on first use per mode and kept until setPoints clears the cache; std::map keeps the
    // returned reference valid when other modes are added.
    auto found = m_segmentCache.find(m_mode);
    if (found == m_segmentCache.end())
        found = m_segmentCache.emplace(m_mode, dashboard::trackSegments(m_points, m_mode)).first;
    return found->second;
}

void WorkoutMapModel::resetCamera()
{
    using namespace dashboard;
    // Leaves the scale at 0 when there is nothing to fit, so the next setSize or setPoints tries
    // again.
    if (m_points.empty() || m_size.isEmpty())
        return;
    const double lat = m_region.center.latitude;
    const QPointF top = mercator({lat + m_region.latitudeDelta / 2, m_region.center.longitude});
    const QPointF bottom = mercator({lat - m_region.latitudeDelta / 2, m_region.center.longitude});
    // Longitude is linear in the projection, 360 degrees to one unit; latitude is not, so the
    // height is measured between the projected top and bottom edges.
    const double width = m_region.longitudeDelta / 360;
    const double height = std::abs(bottom.y() - top.y());
    m_center = mercator(m_region.center);
    // Fit the tighter axis: in an 800×600 view with width 0.0001 and height 0.0002, the ratios are
    // 8e6 and 3e6, so the scale is 3e6. A region with zero extent gives an infinite ratio, which
    // the clamp caps at maximumScale.
    m_scale = std::clamp(std::min(m_size.width() / width, m_size.height() / height), minimumScale, maximumScale);
    layout();
    Q_EMIT selectionChanged();
}

QPointF WorkoutMapModel::toPixels(QPointF p) const
{
    // With scale 1000, centre (0.5, 0.5) and an 800×600 view, the point (0.501, 0.5) lands at
    // (401, 300).
    return {(p.x() - m_center.x()) * m_scale + m_size.width() / 2, (p.y() - m_center.y()) * m_scale + m_size.height() / 2};
}

QPointF WorkoutMapModel::toProjected(QPointF p) const
{
    // Before the camera is fitted every pixel maps to the centre, which avoids dividing by zero.
    if (m_scale == 0)
        return m_center;
    return {(p.x() - m_size.width() / 2) / m_scale + m_center.x(), (p.y() - m_size.height() / 2) / m_scale + m_center.y()};
}

void WorkoutMapModel::layout()
{
    using namespace dashboard;
    std::vector<TrackPieceRow> pieces;
    if (m_scale > 0) {
        const auto &projected = m_projected.points();
        for (const TrackSegment &segment : trackSegments()) {
            chart::SvgPath path;
            // first and last are both inclusive indices into the projected points.
            for (std::size_t i = segment.first; i <= segment.last; ++i) {
                const QPointF p = toPixels(projected[i]);
                if (i == segment.first)
                    path.moveTo({p.x(), p.y()});
                else
                    path.lineTo({p.x(), p.y()});
            }
            // The colour goes out as #AARRGGBB so its alpha is kept.
            pieces.push_back({path.toString(), segment.color.name(QColor::HexArgb)});
        }
    }
    m_segmentPaths.setRows(std::move(pieces));
    // Sent even when there are no pieces, so the start and finish markers rebind too.
    Q_EMIT geometryChanged();
}

QPointF WorkoutMapModel::start() const
{
    // An empty track yields a zero point rather than indexing an empty vector.
    return m_projected.points().empty() ? QPointF() : toPixels(m_projected.points().front());
}

QPointF WorkoutMapModel::finish() const
{
    return m_projected.points().empty() ? QPointF() : toPixels(m_projected.points().back());
}

QPointF WorkoutMapModel::selectionPosition() const
{
    return m_selected ? toPixels(m_projected.points()[*m_selected]) : QPointF();
}

QStringList WorkoutMapModel::popupLines() const
{
    using namespace dashboard;
    if (!m_selected)
        return {};
    const WorkoutTrackPoint &p = m_points[*m_selected];
    // Without a timestamp the first line is a generic label; otherwise the recorded time is shown
    // in local time.
    const QString time = p.recordedAt
                             ? formatTime(toQDateTime(*p.recordedAt).toLocalTime().time(), TimeStyle::Standard)
                             : QStringLiteral("Trackpunkt");
    return {time, QStringLiteral("Höhe ") + formatTrackValue(p.altitudeMeters, QStringLiteral("m"), 1),
            QStringLiteral("Herzfrequenz ") + formatTrackValue(p.heartRateBpm, QStringLiteral("bpm"), 0),
            QStringLiteral("Geschwindigkeit ") + formatTrackValue(p.speedMps, QStringLiteral("m/s"), 2)};
}

void WorkoutMapModel::selectAt(qreal x, qreal y)
{
    if (m_scale == 0)
        return;
    const auto nearest = m_projected.nearest(toProjected({x, y}));
    // No signal when the track has no nearest point or the tap hits the point already selected.
    if (!nearest || nearest == m_selected)
        return;
    m_selected = nearest;
    Q_EMIT selectionChanged();
}

void WorkoutMapModel::panBy(qreal dx, qreal dy)
{
    if (m_scale == 0)
        return;
    // A positive dx moves the centre left by dx/scale units, so the content moves right by dx
    // pixels.
    m_center -= QPointF(dx / m_scale, dy / m_scale);
    m_center.setX(std::clamp(m_center.x(), 0.0, 1.0));
    m_center.setY(std::clamp(m_center.y(), 0.0, 1.0));
    layout();
    Q_EMIT selectionChanged();
}

void WorkoutMapModel::zoomAt(qreal factor, qreal x, qreal y)
{
    if (m_scale == 0 || !(factor > 0))
        return;
    // The point under the pointer stays where it is.
    const QPointF anchor = toProjected({x, y});
    // Clamping may shrink the effective factor. The recentring below uses the scale actually
    // reached: the anchor's new pixel minus the pointer, divided by that scale, is the shift that
    // puts the anchor back under the pointer.
    m_scale = std::clamp(m_scale * factor, minimumScale, maximumScale);
    const QPointF moved = toPixels(anchor);
    m_center += QPointF((moved.x() - x) / m_scale, (moved.y() - y) / m_scale);
    layout();
    Q_EMIT selectionChanged();
}

void WorkoutMapModel::wheel(qreal angleY, qreal pixelX, qreal pixelY, qreal x, qreal y)
{
    // A touchpad scrolls the map; a mouse wheel zooms.
    if (pixelX != 0 || pixelY != 0) {
        panBy(pixelX, pixelY);
        return;
    }
    if (angleY != 0)
        zoomAt(std::pow(2.0, angleY / 240), x, y);
}

bool WorkoutMapModel::key(int key)
{
    // Arrow keys move the content by 40 pixels; Left shifts it right, bringing into view what lay
    // to the left.
    const double step = 40;
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Keyboard zoom anchors at the view centre, so the point in the middle stays put.
        zoomAt(2, m_size.width() / 2, m_size.height() / 2);
        return true;
    case Qt::Key_Minus:
        zoomAt(0.5, m_size.width() / 2, m_size.height() / 2);
        return true;
    case Qt::Key_Left:
        panBy(step, 0);
        return true;
    case Qt::Key_Right:
        panBy(-step, 0);
        return true;
    case Qt::Key_Up:
        panBy(0, step);
        return true;
    case Qt::Key_Down:
        panBy(0, -step);
        return true;
    case Qt::Key_Home:
        resetCamera();
        return true;
    default:
        // Unhandled keys return false so the caller can tell the key was not used.
        return false;
    }
}

} // namespace brevaro
