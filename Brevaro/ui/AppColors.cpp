#include "ui/AppColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

#include <atomic>
#include <vector>

namespace brevaro {

QColor makeStaticColor(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), 1.0f);
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Function-local statics: initialised once, thread-safe, on first use.
namespace AppColors {

const QColor &accentGreen()
{
    static const QColor color = makeStaticColor(0.18, 0.72, 0.48);
    return color;
}

const QColor &accentMint()
{
    static const QColor color = makeStaticColor(0.45, 0.91, 0.72);
    return color;
}

const QColor &launchNavy()
{
    static const QColor color = makeStaticColor(0.05, 0.12, 0.18);
    return color;
}

const QColor &warningOrange()
{
    static const QColor color = makeStaticColor(0.98, 0.58, 0.25);
    return color;
}

namespace {

std::atomic<ColorTheme> currentTheme{ColorTheme::light};

// One colour per theme.
const QColor &themed(const QColor &light, const QColor &dark)
{
    return currentTheme.load() == ColorTheme::dark ? dark : light;
}

} // namespace

ColorTheme theme()
{
    return currentTheme.load();
}

void setTheme(ColorTheme theme)
{
    if (currentTheme.exchange(theme) != theme) {
        AppColorsQml::notifyThemeChanged();
        Q_EMIT ThemeChanges::instance().changed();
    }
}

namespace {

// The window colour of the desktop's own palette; invalid until read.
QColor &desktopWindowColor()
{
    static QColor color;
    return color;
}

} // namespace

void keepDesktopPalette()
{
    if (!desktopWindowColor().isValid() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        desktopWindowColor() = QGuiApplication::palette().color(QPalette::Window);
}

ColorTheme resolveTheme(const QString &setting)
{
    if (setting == u"dark")
        return ColorTheme::dark;
    if (setting == u"light")
        return ColorTheme::light;
    // The application's palette is the app's own once a theme was applied: ask the desktop's.
    keepDesktopPalette();
    if (desktopWindowColor().isValid() && desktopWindowColor().lightness() < 128)
        return ColorTheme::dark;
    return ColorTheme::light;
}

const QColor &primaryText()
{
    static const QColor light(0x1c, 0x1c, 0x1e);
    static const QColor dark(0xf2, 0xf2, 0xf7);
    return themed(light, dark);
}

const QColor &secondaryText()
{
    static const QColor light(0x6c, 0x6c, 0x72);
    static const QColor dark(0xae, 0xae, 0xb2);
    return themed(light, dark);
}

const QColor &urgentRed()
{
    // Lighter in the dark theme: the light theme's red on a dark button face reads at 2.7:1.
    static const QColor light(0xe5, 0x39, 0x35);
    static const QColor dark(0xff, 0x69, 0x61);
    return themed(light, dark);
}

const QColor &gridLine()
{
    static const QColor light(0, 0, 0, 0x1f);
    static const QColor dark(0xff, 0xff, 0xff, 0x2a);
    return themed(light, dark);
}

const QColor &cardSurface()
{
    static const QColor light(0xff, 0xff, 0xff);
    static const QColor dark(0x1c, 0x1c, 0x1e);
    return themed(light, dark);
}

const QColor &cardOutline()
{
    static const QColor light(0, 0, 0, 0x14);
    static const QColor dark(0xff, 0xff, 0xff, 0x1f);
    return themed(light, dark);
}

const QColor &pageBackground()
{
    static const QColor light(0xf2, 0xf2, 0xf7);
    static const QColor dark(0, 0, 0);
    return themed(light, dark);
}

} // namespace AppColors

namespace {

// Never destroyed: an engine that outlives main() still removes its singleton from it.
std::vector<QPointer<AppColorsQml>> &instances()
{
    static auto *all = new std::vector<QPointer<AppColorsQml>>;
    return *all;
}

} // namespace

AppColorsQml::AppColorsQml(QObject *parent)
    : QObject(parent)
{
    instances().emplace_back(this);
}

AppColorsQml::~AppColorsQml()
{
    std::erase(instances(), QPointer<AppColorsQml>(this));
    std::erase(instances(), QPointer<AppColorsQml>());
}

void AppColorsQml::notifyThemeChanged()
{
    for (const QPointer<AppColorsQml> &instance : instances()) {
        if (instance)
            Q_EMIT instance->themeChanged();
    }
}

ThemeChanges &ThemeChanges::instance()
{
    // Never destroyed, like the QML instances' list: receivers may outlive main().
    static ThemeChanges *changes = new ThemeChanges();
    return *changes;
}

} // namespace brevaro
