#include "community/BadgeEmblem.h"

#include "community/CommunityRules.h"
#include "ui/Symbols.h"

#include <QConicalGradient>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

#include <algorithm>
#include <array>

namespace brevaro {
namespace {

size_t qHashLook(const EmblemLook &look)
{
    return qHashMulti(0, look.metric, look.cadence, look.symbol, look.achieved, look.size.width(), look.size.height(),
                      qRound(look.ratio * 100));
}

struct LookKey
{
    EmblemLook look;
    bool operator==(const LookKey &) const = default;
};

size_t qHash(const LookKey &key, size_t seed = 0)
{
    return qHashLook(key.look) ^ seed;
}

QHash<LookKey, QImage> &cache()
{
    static QHash<LookKey, QImage> images;
    return images;
}

// Emblems are drawn while the scene graph syncs, on each window's render thread.
QMutex &cacheMutex()
{
    static QMutex mutex;
    return mutex;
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

// The medallion with its shadow, in a picture of the whole frame.
QImage medallion(const EmblemLook &look, double width, double side, double scale)
{
    const auto [c0, c1] = community::emblemColors(look.metric);
    QImage image(look.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);

    const QRectF frame((width - side) / 2, 0, side, side);
    const QPointF center = frame.center();
    const double radius = side / 2;

    // Shadow: c1, 3 points down, as soft as its radius.
    const double blur = look.achieved ? 7 : 2;
    QRadialGradient shadow(center + QPointF(0, 3), radius + blur);
    const QColor shade = withAlpha(c1, look.achieved ? 0.42 : 0.12);
    shadow.setColorAt(std::max(0.0, (radius - blur) / (radius + blur)), shade);
    shadow.setColorAt(1, withAlpha(c1, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(center + QPointF(0, 3), radius + blur, radius + blur);

    QConicalGradient disc(center, 0);
    disc.setColorAt(0, c0);
    disc.setColorAt(0.5, c1);
    disc.setColorAt(1, c0);
    painter.setBrush(disc);
    painter.drawEllipse(frame);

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

    drawGlyph(painter, community::emblemGlyph(look.symbol), 0.34 * side, center, Qt::white);
    if (look.cadence == u"monthly")
        drawGlyph(painter, symbolGlyph(u"sparkles"), 0.18 * side, center + QPointF(0.26 * side, -0.25 * side),
                  withAlpha(Qt::white, 0.9));
    painter.end();

    if (!look.achieved) {
        // Saturation 0.15: most of the colour goes to its grey.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const int grey = qGray(p);
                const auto mix = [grey](int c) { return std::clamp(int(grey + 0.15 * (c - grey)), 0, 255); };
                line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
            }
        }
    }
    return image;
}

} // namespace

QImage drawEmblem(const EmblemLook &look)
{
    QImage image(look.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (look.size.isEmpty())
        return image;
    // Lengths below are in points; the picture has `scale` pixels per point.
    const double scale = look.ratio > 0 ? look.ratio : 1.0;
    const double width = look.size.width() / scale;
    const double height = look.size.height() / scale;
    const double side = std::min(width, 0.9 * height);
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
    painter.setOpacity(look.achieved ? 1.0 : 0.52);
    painter.drawImage(0, 0, medallion(look, width, side, scale));
    painter.end();
    return image;
}

QImage cachedEmblem(const EmblemLook &look)
{
    const QMutexLocker lock(&cacheMutex());
    const LookKey key{look};
    auto found = cache().constFind(key);
    if (found != cache().cend())
        return *found;
    // A bounded cache: the looks of one screen are few, sizes change on resize.
    if (cache().size() > 512)
        cache().clear();
    return *cache().insert(key, drawEmblem(look));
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

void BadgeEmblem::checkView()
{
    if (m_waiting)
        update();
}

void BadgeEmblem::watchAncestors()
{
    for (const auto &connection : m_ancestorWatch)
        disconnect(connection);
    m_ancestorWatch.clear();
    for (QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        for (const auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                                  &QQuickItem::heightChanged})
            m_ancestorWatch.push_back(connect(ancestor, signal, this, &BadgeEmblem::checkView));
        m_ancestorWatch.push_back(connect(ancestor, &QQuickItem::parentChanged, this, &BadgeEmblem::watchAncestors));
    }
}

void BadgeEmblem::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        watchAncestors();
    QQuickItem::itemChange(change, value);
}

void BadgeEmblem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
    else
        checkView();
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
        m_waiting = false;
        return nullptr;
    }
    if (node && look == m_shown) {
        node->setRect(boundingRect());
        return node;
    }
    m_waiting = !inView();
    if (m_waiting)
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
