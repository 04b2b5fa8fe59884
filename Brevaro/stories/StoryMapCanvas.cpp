/*
 * Paints a journey map from the lists QML hands over. Each setter keeps the QML value for its
 * getter, converts it into points once and emits drawingChanged. That signal schedules a repaint,
 * and paint scales the stored fractions by the item's current size.
 */
#include "stories/StoryMapCanvas.h"

#include <QPainter>
#include <QPainterPath>

namespace brevaro {

namespace {

QPointF pointOf(const QVariant &value)
{
    const QVariantMap point = value.toMap();
    // A missing or non-numeric x or y reads as 0.
    return {point.value(QStringLiteral("x")).toDouble(), point.value(QStringLiteral("y")).toDouble()};
}

std::vector<QPointF> pointsOf(const QVariantList &values)
{
    std::vector<QPointF> points;
    points.reserve(std::size_t(values.size()));
    for (const QVariant &value : values)
        points.push_back(pointOf(value));
    return points;
}

QPainterPath pathThrough(const std::vector<QPointF> &points, double width, double height)
{
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // For example, (0.25, 0.5) on a 200 by 100 item lands at (50, 50). An empty list gives an
        // empty path that draws nothing.
        const QPointF at(points[i].x() * width, points[i].y() * height);
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    return path;
}

} // namespace

StoryMapCanvas::StoryMapCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
    // All three setters share this signal, so any of them repaints the whole item.
    connect(this, &StoryMapCanvas::drawingChanged, this, [this] { update(); });
}

void StoryMapCanvas::setPaths(const QVariantList &paths)
{
    m_pathsValue = paths;
    m_paths.clear();
    for (const QVariant &path : paths)
        m_paths.push_back(pointsOf(path.toList()));
    Q_EMIT drawingChanged();
}

void StoryMapCanvas::setTrail(const QVariantList &trail)
{
    m_trailValue = trail;
    m_trail = pointsOf(trail);
    Q_EMIT drawingChanged();
}

void StoryMapCanvas::setPosition(const QVariantMap &position)
{
    m_positionValue = position;
    m_position = pointOf(position);
    Q_EMIT drawingChanged();
}

void StoryMapCanvas::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    QColor white(Qt::white);
    white.setAlphaF(0.55f);
    painter->setPen(QPen(white, 2));
    for (const auto &course : m_paths)
        painter->drawPath(pathThrough(course, w, h));
    painter->setPen(QPen(QColor(0xff, 0xcc, 0x00), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(pathThrough(m_trail, w, h));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xff, 0x95, 0x00));
    // The 14-point box is centred on the position: (0.5, 0.5) on 200 by 100 gives a box from (93,
    // 43).
    painter->drawEllipse(QRectF(m_position.x() * w - 7, m_position.y() * h - 7, 14, 14));
}

} // namespace brevaro
