#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// An opaque sRGB colour from components in 0…1.
QColor makeStaticColor(double red, double green, double blue);

// The colour theme of the app; the accent colours are the same in both.
enum class ColorTheme { light, dark };

// The app's colours, created once, readable from any thread. The accents are the same in light and
// dark appearance; the neutral colours (text, surfaces, lines) follow the current theme.
namespace AppColors {
ColorTheme theme();
// Switches the neutral colours; QML's AppColors notifies its bindings.
void setTheme(ColorTheme theme);
// "dark" and "light" as they are; anything else ("system") follows the desktop's palette where
// Qt reports one (a dark window colour), else light.
ColorTheme resolveTheme(const QString &setting);
// Keeps the desktop's own palette for "system" before the app replaces the application's palette
// with its own (else "system" would read back the app's last theme).
void keepDesktopPalette();

const QColor &accentGreen();
const QColor &accentMint();
const QColor &launchNavy();
const QColor &warningOrange();

// Neutral colours of the shared components: primary and secondary text, the red of urgent warnings
// and of what deletes (lighter in the dark theme), grid lines and the card surface.
const QColor &primaryText();
const QColor &secondaryText();
const QColor &urgentRed();
const QColor &gridLine();
const QColor &cardSurface();
const QColor &cardOutline();
// Behind the cards of a page.
const QColor &pageBackground();
} // namespace AppColors

// Theme changes as C++ sees them: a view-model that computed colours from the neutral colours (into
// rows, chart tints, its own colour properties) computes them again on `changed`.
class ThemeChanges : public QObject
{
    Q_OBJECT

public:
    static ThemeChanges &instance();

    // Runs `recompute` in `receiver`'s context after every theme change, while `receiver` lives.
    template <class Recompute>
    static void follow(QObject *receiver, Recompute recompute)
    {
        connect(&instance(), &ThemeChanges::changed, receiver, std::move(recompute));
    }

Q_SIGNALS:
    void changed();

private:
    using QObject::QObject;
};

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
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY themeChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY themeChanged)
    Q_PROPERTY(QColor urgentRed READ urgentRed NOTIFY themeChanged)
    Q_PROPERTY(QColor gridLine READ gridLine NOTIFY themeChanged)
    Q_PROPERTY(QColor cardSurface READ cardSurface NOTIFY themeChanged)
    Q_PROPERTY(QColor cardOutline READ cardOutline NOTIFY themeChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)

public:
    explicit AppColorsQml(QObject *parent = nullptr);
    ~AppColorsQml() override;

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
    static QColor pageBackground() { return AppColors::pageBackground(); }
    static bool dark() { return AppColors::theme() == ColorTheme::dark; }

    // Tells every instance's bindings that the theme changed.
    static void notifyThemeChanged();

Q_SIGNALS:
    void themeChanged();
};

// `color` with its alpha replaced by `opacity`.
QColor withOpacity(QColor color, double opacity);

} // namespace brevaro
