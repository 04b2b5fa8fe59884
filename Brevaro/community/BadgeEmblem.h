#pragma once

#include <QImage>
#include <QMetaObject>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// What one emblem looks like; equal descriptions draw the same picture.
struct EmblemLook
{
    QString metric;
    QString cadence;
    QString symbol;
    bool achieved = true;
    // In device pixels, and device pixels per point.
    QSize size;
    double ratio = 1.0;
    bool operator==(const EmblemLook &) const = default;
};

// The emblem of a badge or challenge result: a medallion with a conic gradient, a white ring and a
// dashed ring, the symbol in white, sparkles for a monthly badge and a ribbon for a weekly one,
// dimmed and desaturated while not achieved. Drawn once per look, at the size shown, into a shared
// image cache, so a grid of many emblems costs one drawing per distinct look; works on every
// scene-graph backend.
QImage drawEmblem(const EmblemLook &look);
// The cached picture of a look (drawn on first use).
QImage cachedEmblem(const EmblemLook &look);
// Forgets the cache (tests and benchmarks measure a cold start).
void clearEmblemCache();

// An emblem is drawn when it first comes into view (inside the window and every clipping
// ancestor): a long collection in a scrolling page draws the looks of the emblems on screen, the
// others as they are scrolled to. An emblem waiting out of view looks again before each frame of
// its window (one check, no watch of every ancestor's moves).
class BadgeEmblem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString metric READ metric WRITE setMetric NOTIFY lookChanged)
    Q_PROPERTY(QString cadence READ cadence WRITE setCadence NOTIFY lookChanged)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY lookChanged)
    Q_PROPERTY(bool achieved READ achieved WRITE setAchieved NOTIFY lookChanged)

public:
    explicit BadgeEmblem(QQuickItem *parent = nullptr);

    QString metric() const { return m_look.metric; }
    void setMetric(const QString &metric);
    QString cadence() const { return m_look.cadence; }
    void setCadence(const QString &cadence);
    QString symbol() const { return m_look.symbol; }
    void setSymbol(const QString &symbol);
    bool achieved() const { return m_look.achieved; }
    void setAchieved(bool achieved);

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // The look at this item's size in the window's device pixels.
    EmblemLook shownLook() const;
    bool inView() const;
    // While waiting: before each sync of the window, asks to be drawn in that frame once in view.
    void setWaiting(bool waiting);

    EmblemLook m_look;
    // What the node shows (written while the scene graph syncs, the GUI thread waiting).
    EmblemLook m_shown;
    // Out of view at the last sync with a look not yet shown: the window's sync hook.
    QMetaObject::Connection m_waiting;
};

} // namespace brevaro
