/*
 * Paints a journey trail as a polyline scaled to the item's size, plus a dot at the current
 * position; every coordinate is a fraction of the width or height. Each setter stores its value,
 * signals pointsChanged and schedules a repaint. setPoints skips both when the list is unchanged.
 */
#include "screens/WatchTrail.h"

#include <QPainter>
#include <QPainterPath>

namespace brevaro {

namespace {
const QColor orange(QStringLiteral("#ff9500"));
} // namespace

WatchTrail::WatchTrail(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void WatchTrail::setPoints(const QVariantList &points)
{
    if (points == m_points)
        return;
    m_points = points;
    Q_EMIT pointsChanged();
    update();
}

void WatchTrail::setPositionX(double x)
{
    m_positionX = x;
    Q_EMIT pointsChanged();
    update();
}

void WatchTrail::setPositionY(double y)
{
    m_positionY = y;
    Q_EMIT pointsChanged();
    update();
}

void WatchTrail::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!m_points.isEmpty()) {
        QPainterPath path;
        for (qsizetype i = 0; i < m_points.size(); ++i) {
            // Each entry is read as a map with x and y keys, and a missing key reads as 0. For
            // example, x 0.5 on an item 200 wide lands at 100.
            const QVariantMap point = m_points[i].toMap();
            const QPointF at(point.value(QStringLiteral("x")).toDouble() * w,
                             point.value(QStringLiteral("y")).toDouble() * h);
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        // Flat caps and miter joins keep line ends and corners sharp; a miter limit of 10 lets
        // steep corners stay pointed.
        QPen pen(orange, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter->strokePath(path, pen);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(orange);
    // The dot is drawn even when there are no trail points, with a radius of 5 in item units.
    painter->drawEllipse(QPointF(m_positionX * w, m_positionY * h), 5, 5);
}

} // namespace brevaro
