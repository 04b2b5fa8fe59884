#include "app/LaunchLogo.h"

#include "ui/AppColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace brevaro {
namespace {

// The inner disc's share of the mark's width.
constexpr qreal innerShare = 0.74;
// The line's corners, as fractions of the inner disc: flat, a small rise, the beat, flat.
constexpr std::array<QPointF, 7> pulseCorners{{{0.14, 0.54}, {0.36, 0.54}, {0.43, 0.44}, {0.5, 0.7},
                                               {0.58, 0.28}, {0.65, 0.54}, {0.86, 0.54}}};

} // namespace

LaunchLogo::LaunchLogo(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(190, 190);
    setAntialiasing(true);
}

void LaunchLogo::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppColors::accentGreen());
    painter->drawEllipse(QRectF(0, 0, side, side));

    const qreal inner = side * innerShare;
    const QPointF origin((side - inner) / 2, (side - inner) / 2);
    painter->setBrush(AppColors::launchNavy());
    painter->drawEllipse(QRectF(origin, QSizeF(inner, inner)));

    QPainterPath line;
    line.moveTo(origin + pulseCorners.front() * inner);
    for (auto corner = std::next(pulseCorners.begin()); corner != pulseCorners.end(); ++corner)
        line.lineTo(origin + *corner * inner);
    QPen pen(AppColors::accentMint(), std::max<qreal>(2, inner * 0.065), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->strokePath(line, pen);
}

} // namespace brevaro
