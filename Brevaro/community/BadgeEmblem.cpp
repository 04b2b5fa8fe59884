#include "community/BadgeEmblem.h"

#include "community/CommunityRules.h"
#include "ui/Symbols.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace brevaro {
namespace {

// The cache holds whole emblems, the medallion grounds they are drawn on and the faces of those.
enum class Layer { emblem, ground, face };

struct LookKey
{
    EmblemLook look;
    Layer layer = Layer::emblem;
    bool operator==(const LookKey &) const = default;
};

size_t qHash(const LookKey &key, size_t seed = 0)
{
    const EmblemLook &look = key.look;
    return qHashMulti(seed, look.metric, look.cadence, look.symbol, look.achieved, look.size.width(),
                      look.size.height(), qRound(look.ratio * 100), int(key.layer));
}

QHash<LookKey, QImage> &cache()
{
    static QHash<LookKey, QImage> images;
    return images;
}

// Emblems are drawn while the scene graph syncs, on each window's render thread; an emblem's
// drawing asks the cache for its ground.
QRecursiveMutex &cacheMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

template <class Draw>
QImage cached(const LookKey &key, Draw draw)
{
    const QMutexLocker lock(&cacheMutex());
    auto found = cache().constFind(key);
    if (found != cache().cend())
        return *found;
    QImage image = draw();
    // A bounded cache: the looks of one screen are few, sizes change on resize.
    if (cache().size() > 512)
        cache().clear();
    return *cache().insert(key, image);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void drawGlyph(QPainter &painter, const QString &glyph, double pixelSize, const QPointF &center, const QColor &color)
{
    QFont font(QString::fromLatin1(symbolFontFamily));
    font.setPixelSize(std::max(1, int(pixelSize)));
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(color);
    const QRectF box(center.x() - pixelSize, center.y() - pixelSize, 2 * pixelSize, 2 * pixelSize);
    painter.drawText(box, Qt::AlignCenter, glyph);
}

// Where the medallion sits in the emblem's frame: lengths in points, `scale` pixels per point.
struct Frame
{
    double width = 0;
    double side = 0;
    double scale = 1;
};

Frame frameOf(const EmblemLook &look)
{
    Frame frame;
    frame.scale = look.ratio > 0 ? look.ratio : 1.0;
    frame.width = look.size.width() / frame.scale;
    frame.side = std::min(frame.width, 0.9 * (look.size.height() / frame.scale));
    return frame;
}

// atan(z) for z in [0, 1], within 1e-5 (a colour step of the disc is 1e-2).
double atanUnit(double z)
{
    const double z2 = z * z;
    return z
           * (0.99997726
              + z2 * (-0.33262347 + z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 + z2 * -0.01172120)))));
}

// Where a pixel's centre lies from a point, in points.
struct PixelGrid
{
    QPointF origin;
    double step = 1;
    double dx(int px) const { return (px + 0.5) * step - origin.x(); }
    double dy(int py) const { return (py + 0.5) * step - origin.y(); }
};

// The disc with its angular gradient c0, c1, c0 from angle 0 and its two rings, shared by an
// achieved and an open emblem of one metric. The disc is computed per pixel: QPainter's gradient
// fills cost an atan2 per pixel and a hand-over to its thread pool per batch of spans, most of an
// emblem's drawing. The gradient is symmetric about the horizontal axis, so the colour follows
// the angle's size only.
QImage drawFace(const EmblemLook &look)
{
    const auto [width, side, scale] = frameOf(look);
    const auto [c0, c1] = community::emblemColors(look.metric);
    const QRectF frame((width - side) / 2, 0, side, side);
    const double radius = side / 2;
    const std::array<double, 3> from{c0.redF(), c0.greenF(), c0.blueF()};
    const std::array<double, 3> to{c1.redF(), c1.greenF(), c1.blueF()};
    const PixelGrid grid{frame.center(), 1 / scale};
    QImage image(look.size, QImage::Format_ARGB32_Premultiplied);
    const int columns = image.width();
    for (int py = 0; py < image.height(); ++py) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
        const double dy = grid.dy(py);
        for (int px = 0; px < columns; ++px) {
            const double dx = grid.dx(px);
            const double cover = std::clamp((radius - std::sqrt(dx * dx + dy * dy)) * scale + 0.5, 0.0, 1.0);
            if (cover <= 0) {
                line[px] = 0;
                continue;
            }
            const double ax = std::abs(dx);
            const double ay = std::abs(dy);
            const double along = ax >= ay ? atanUnit(ay / std::max(ax, 1e-12)) : std::numbers::pi / 2 - atanUnit(ax / ay);
            const double share = (dx >= 0 ? along : std::numbers::pi - along) * std::numbers::inv_pi;
            const auto channel = [&](std::size_t i) {
                return int(255 * (from[i] + (to[i] - from[i]) * share) * cover + 0.5);
            };
            line[px] = qRgba(channel(0), channel(1), channel(2), int(255 * cover + 0.5));
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setBrush(Qt::NoBrush);
    const double ringWidth = std::max(0.045 * side, 2.0);
    painter.setPen(QPen(withAlpha(Qt::white, 0.65), ringWidth));
    painter.drawEllipse(frame.adjusted(0.08 * side, 0.08 * side, -0.08 * side, -0.08 * side));

    // Qt's dash lengths count in pen widths: 2 points on, 3 off.
    const double dashWidth = std::max(0.02 * side, 1.0);
    QPen dashed(withAlpha(c1, 0.7), dashWidth);
    dashed.setDashPattern({2.0 / dashWidth, 3.0 / dashWidth});
    painter.setPen(dashed);
    painter.drawEllipse(frame.adjusted(0.17 * side, 0.17 * side, -0.17 * side, -0.17 * side));
    return image;
}

// The face of a metric at a size; the ground of a look: only the metric, the state and the size count.
QImage cachedFace(const EmblemLook &look)
{
    EmblemLook face{look.metric, {}, {}, true, look.size, look.ratio};
    return cached(LookKey{face, Layer::face}, [&] { return drawFace(face); });
}

// The face over its shadow (c1, 3 points down, as soft as its radius, a radial fade computed per
// pixel), desaturated while not achieved, in a picture of the whole frame: everything of an
// emblem but its symbols and ribbon. (Desaturating before the white symbols are drawn over it
// gives the same picture: white stays white.)
QImage drawGround(const EmblemLook &look)
{
    const auto [width, side, scale] = frameOf(look);
    const QColor c1 = community::emblemColors(look.metric).second;
    const double blur = look.achieved ? 7 : 2;
    const double shadowRadius = side / 2 + blur;
    const double shadowAlpha = look.achieved ? 0.42 : 0.12;
    const double solidUntil = std::max(0.0, (side / 2 - blur) / shadowRadius);
    const std::array<double, 3> shadow{c1.redF(), c1.greenF(), c1.blueF()};
    const PixelGrid grid{QPointF(width / 2, side / 2 + 3), 1 / scale};
    QImage image = cachedFace(look).copy();
    const int columns = image.width();
    for (int py = 0; py < image.height(); ++py) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
        const double dy = grid.dy(py);
        for (int px = 0; px < columns; ++px) {
            const double dx = grid.dx(px);
            const double distance = std::sqrt(dx * dx + dy * dy) / shadowRadius;
            const double shade = distance >= 1 ? 0
                : distance <= solidUntil     ? shadowAlpha
                                             : shadowAlpha * (1 - distance) / (1 - solidUntil);
            const QRgb face = line[px];
            const double rest = shade * (1 - qAlpha(face) / 255.0);
            if (rest <= 0)
                continue;
            const auto over = [&](int faceChannel, double channel) { return int(faceChannel + 255 * channel * rest + 0.5); };
            line[px] = qRgba(over(qRed(face), shadow[0]), over(qGreen(face), shadow[1]), over(qBlue(face), shadow[2]),
                             over(qAlpha(face), 1));
        }
    }

    if (!look.achieved) {
        // Saturation 0.15: most of the colour goes to its grey.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < columns; ++x) {
                const QRgb p = line[x];
                const int grey = qGray(p);
                const auto mix = [grey](int c) { return std::clamp(int(grey + 0.15 * (c - grey)), 0, 255); };
                line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
            }
        }
    }
    return image;
}

QImage cachedGround(const EmblemLook &look)
{
    EmblemLook ground{look.metric, {}, {}, look.achieved, look.size, look.ratio};
    return cached(LookKey{ground, Layer::ground}, [&] { return drawGround(ground); });
}

// The white symbols of the medallion, with `painter` in pixels.
void drawSymbols(QPainter &painter, const EmblemLook &look)
{
    const auto [width, side, scale] = frameOf(look);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    const QPointF center(width / 2, side / 2);
    drawGlyph(painter, community::emblemGlyph(look.symbol), 0.34 * side, center, Qt::white);
    if (look.cadence == u"monthly")
        drawGlyph(painter, symbolGlyph(u"sparkles"), 0.18 * side, center + QPointF(0.26 * side, -0.25 * side),
                  withAlpha(Qt::white, 0.9));
    painter.restore();
}

} // namespace

QImage drawEmblem(const EmblemLook &look)
{
    QImage image(look.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (look.size.isEmpty())
        return image;
    const auto [width, side, scale] = frameOf(look);
    const auto [c0, c1] = community::emblemColors(look.metric);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.scale(scale, scale);
    if (look.cadence == u"weekly") {
        // The ribbon's two ends below the medallion, turned 10 degrees apart.
        const double top = 0.58 * side;
        const double left = width / 2 - 0.26 * side;
        const std::array<std::pair<double, QColor>, 2> ends{{{left, c1}, {left + 0.32 * side, c0}}};
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const QRectF capsule(ends[i].first, top, 0.2 * side, 0.42 * side);
            painter.save();
            painter.translate(capsule.center());
            painter.rotate(i == 0 ? 10 : -10);
            painter.translate(-capsule.center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(ends[i].second);
            painter.drawRoundedRect(capsule, 0.1 * side, 0.1 * side);
            painter.restore();
        }
    }
    painter.restore();
    if (look.achieved) {
        // At full opacity the symbols go straight onto the emblem.
        painter.drawImage(0, 0, cachedGround(look));
        drawSymbols(painter, look);
        painter.end();
        return image;
    }
    // The medallion at 0.52 opacity as one picture, so its symbols do not show the ground through.
    QImage medallion = cachedGround(look).copy();
    QPainter symbols(&medallion);
    drawSymbols(symbols, look);
    symbols.end();
    painter.setOpacity(0.52);
    painter.drawImage(0, 0, medallion);
    painter.end();
    return image;
}

QImage cachedEmblem(const EmblemLook &look)
{
    return cached(LookKey{look}, [&] { return drawEmblem(look); });
}

void clearEmblemCache()
{
    const QMutexLocker lock(&cacheMutex());
    cache().clear();
}

BadgeEmblem::BadgeEmblem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    connect(this, &BadgeEmblem::lookChanged, this, [this] { update(); });
}

void BadgeEmblem::setMetric(const QString &metric)
{
    if (metric == m_look.metric)
        return;
    m_look.metric = metric;
    Q_EMIT lookChanged();
}

void BadgeEmblem::setCadence(const QString &cadence)
{
    if (cadence == m_look.cadence)
        return;
    m_look.cadence = cadence;
    Q_EMIT lookChanged();
}

void BadgeEmblem::setSymbol(const QString &symbol)
{
    if (symbol == m_look.symbol)
        return;
    m_look.symbol = symbol;
    Q_EMIT lookChanged();
}

void BadgeEmblem::setAchieved(bool achieved)
{
    if (achieved == m_look.achieved)
        return;
    m_look.achieved = achieved;
    Q_EMIT lookChanged();
}

EmblemLook BadgeEmblem::shownLook() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    EmblemLook look = m_look;
    look.size = (QSizeF(width(), height()) * ratio).toSize();
    look.ratio = ratio;
    return look;
}

bool BadgeEmblem::inView() const
{
    if (!window())
        return false;
    QRectF view(QPointF(0, 0), window()->size());
    for (const QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem())
        if (ancestor->clip())
            view = view.intersected(ancestor->mapRectToScene(ancestor->boundingRect()));
    return mapRectToScene(boundingRect()).intersects(view);
}

void BadgeEmblem::setWaiting(bool waiting)
{
    if (waiting == bool(m_waiting))
        return;
    if (!waiting) {
        disconnect(m_waiting);
        m_waiting = {};
        return;
    }
    // Emitted while the GUI thread waits for the sync, before the dirty items are synced: an
    // emblem brought into view by this frame's layout or scroll is drawn in this frame.
    m_waiting = connect(window(), &QQuickWindow::beforeSynchronizing, this, [this] {
        if (inView())
            update();
    }, Qt::DirectConnection);
}

void BadgeEmblem::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The hook belongs to the old window; the new one syncs the item afresh.
    if (change == ItemSceneChange)
        setWaiting(false);
    QQuickItem::itemChange(change, value);
}

void BadgeEmblem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// Runs while the scene graph syncs, after the layout of the frame: an emblem out of view keeps
// what it showed (or nothing) and waits for a move that brings it into view.
QSGNode *BadgeEmblem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    const EmblemLook look = shownLook();
    if (look.size.isEmpty()) {
        delete node;
        m_shown = {};
        setWaiting(false);
        return nullptr;
    }
    if (node && look == m_shown) {
        node->setRect(boundingRect());
        return node;
    }
    const bool waiting = !inView();
    setWaiting(waiting);
    if (waiting)
        return node;
    QImage image = cachedEmblem(look);
    image.setDevicePixelRatio(look.ratio);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window()->createTextureFromImage(image));
    node->setRect(boundingRect());
    m_shown = look;
    return node;
}

} // namespace brevaro
