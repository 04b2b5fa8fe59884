#pragma once

#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevaro {

// Draws a journey over its map picture: the story's paths in translucent white, the route
// travelled in yellow and the traveller as an orange disc of 14 points. Takes the map row's
// points (fractions of the picture's width and height) as QML hands them over.
class StoryMapCanvas : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList paths READ paths WRITE setPaths NOTIFY drawingChanged)
    Q_PROPERTY(QVariantList trail READ trail WRITE setTrail NOTIFY drawingChanged)
    Q_PROPERTY(QVariantMap position READ position WRITE setPosition NOTIFY drawingChanged)

public:
    explicit StoryMapCanvas(QQuickItem *parent = nullptr);

    QVariantList paths() const { return m_pathsValue; }
    void setPaths(const QVariantList &paths);
    QVariantList trail() const { return m_trailValue; }
    void setTrail(const QVariantList &trail);
    QVariantMap position() const { return m_positionValue; }
    void setPosition(const QVariantMap &position);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void drawingChanged();

private:
    QVariantList m_pathsValue;
    QVariantList m_trailValue;
    QVariantMap m_positionValue;
    std::vector<std::vector<QPointF>> m_paths;
    std::vector<QPointF> m_trail;
    QPointF m_position{0.5, 0.5};
};

} // namespace brevaro
