#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// Colours and the battery gauge's rules for the screens' QML.
class DashboardStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor groupedBackground READ groupedBackground NOTIFY groupedBackgroundChanged)

public:
    explicit DashboardStyle(QObject *parent = nullptr);

    // Behind the cards of a screen, in the current colour theme.
    static QColor groupedBackground();
    Q_INVOKABLE static QColor withAlpha(QColor color, double alpha)
    {
        color.setAlphaF(float(alpha));
        return color;
    }
    Q_INVOKABLE static QColor batteryColor(double level);
    // Share of the body the charge fills, 0…1.
    Q_INVOKABLE static double batteryFill(double level);
    Q_INVOKABLE static QString batteryName(double level);

Q_SIGNALS:
    void groupedBackgroundChanged();
};

} // namespace brevaro
