#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// An opaque sRGB colour from components in 0…1.
QColor makeStaticColor(double red, double green, double blue);

// The app's fixed colours: the same in light and dark appearance, created once, readable from
// any thread.
namespace AppColors {
const QColor &accentGreen();
const QColor &accentMint();
const QColor &launchNavy();
const QColor &warningOrange();

// Neutral colours of the shared components: primary and secondary text, the red of urgent warnings, grid
// lines and the card surface.
const QColor &primaryText();
const QColor &secondaryText();
const QColor &urgentRed();
const QColor &gridLine();
const QColor &cardSurface();
const QColor &cardOutline();
} // namespace AppColors

// The colours as seen from QML.
class AppColorsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppColors)
    QML_SINGLETON
    Q_PROPERTY(QColor accentGreen READ accentGreen CONSTANT)
    Q_PROPERTY(QColor accentMint READ accentMint CONSTANT)
    Q_PROPERTY(QColor launchNavy READ launchNavy CONSTANT)
    Q_PROPERTY(QColor warningOrange READ warningOrange CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor urgentRed READ urgentRed CONSTANT)
    Q_PROPERTY(QColor gridLine READ gridLine CONSTANT)
    Q_PROPERTY(QColor cardSurface READ cardSurface CONSTANT)
    Q_PROPERTY(QColor cardOutline READ cardOutline CONSTANT)

public:
    using QObject::QObject;

    static QColor accentGreen() { return AppColors::accentGreen(); }
    static QColor accentMint() { return AppColors::accentMint(); }
    static QColor launchNavy() { return AppColors::launchNavy(); }
    static QColor warningOrange() { return AppColors::warningOrange(); }
    static QColor primaryText() { return AppColors::primaryText(); }
    static QColor secondaryText() { return AppColors::secondaryText(); }
    static QColor urgentRed() { return AppColors::urgentRed(); }
    static QColor gridLine() { return AppColors::gridLine(); }
    static QColor cardSurface() { return AppColors::cardSurface(); }
    static QColor cardOutline() { return AppColors::cardOutline(); }
};

// `color` with its alpha replaced by `opacity`.
QColor withOpacity(QColor color, double opacity);

} // namespace brevaro
