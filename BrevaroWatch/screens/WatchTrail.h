#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>

namespace brevaro {

// The journey's trail over its map picture: an orange line through the points (fractions of the
// width and height) and a dot at the current position.
class WatchTrail : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(double positionX READ positionX WRITE setPositionX NOTIFY pointsChanged)
    Q_PROPERTY(double positionY READ positionY WRITE setPositionY NOTIFY pointsChanged)

public:
    explicit WatchTrail(QQuickItem *parent = nullptr);

    QVariantList points() const { return m_points; }
    void setPoints(const QVariantList &points);
    double positionX() const { return m_positionX; }
    void setPositionX(double x);
    double positionY() const { return m_positionY; }
    void setPositionY(double y);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pointsChanged();

private:
    QVariantList m_points;
    double m_positionX = 0;
    double m_positionY = 0;
};

} // namespace brevaro
