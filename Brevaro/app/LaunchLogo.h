#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// The product's mark: a pulse line in a ring, painted at any size. Painted as one picture rather
// than built from turned rectangles, which the software renderer draws through a thread pool of
// its own, and with one stroke, so the line's joints are round.
class LaunchLogo : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit LaunchLogo(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};

} // namespace brevaro
